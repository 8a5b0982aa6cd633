// Reading tables through pxlib, an independent Paradox implementation, for
// comparison with our reader. pxlib decodes one field at a time from a raw
// record; values come back as text so that a test can compare them with ours.
#pragma once

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pxoracle {

inline void QuietErrors(pxdoc_t*, int, const char*, void*) {}

struct Doc {
    pxdoc_t* P = nullptr;
    Doc() {
        P = PX_new();
        P->errorhandler = QuietErrors;
    }
    ~Doc() {
        if (P) {
            PX_close(P);
            PX_delete(P);
        }
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
};

// One field of one record as pxlib decodes it: nullopt for null.
struct Field {
    int Type = 0;
    int Len = 0;
};

inline std::vector<Field> Fields(pxdoc_t* p) {
    std::vector<Field> v;
    pxfield_t* f = PX_get_fields(p);
    for (int i = 0; i < PX_get_num_fields(p); ++i) v.push_back({f[i].px_ftype, f[i].px_flen});
    return v;
}

inline void Free(pxdoc_t* p, char* s) {
    if (s) p->free(p, s);
}

// The small keyed table the damage and file-kind tests start from: Id (Long,
// the key), Name (A10), Notes (memo, 10-byte leader); row r holds r + 1,
// "row<r>" and a memo of 300 + r letters, sub-allocated in the .MB; row 0's
// memo is 6000 letters, a block of its own. Returns false when pxlib refuses.
inline constexpr int kSampleMemoLeader = 10;
inline constexpr size_t kSampleMemoOffset = 4 + 10;  // after Id and Name
inline std::string SampleMemo(int row) {
    return std::string(row == 0 ? 6000 : 300 + row, char('a' + row % 26));
}
inline bool WriteSampleTable(const std::string& db, const std::string& mb, int rows) {
    Doc px;
    auto* f = static_cast<pxfield_t*>(px.P->malloc(px.P, sizeof(pxfield_t) * 3, "fields"));
    f[0] = {PX_strdup(px.P, "Id"), pxfLong, 4, 0};
    f[1] = {PX_strdup(px.P, "Name"), pxfAlpha, 10, 0};
    f[2] = {PX_strdup(px.P, "Notes"), pxfMemoBLOb, kSampleMemoLeader + 10, 0};
    if (PX_create_file(px.P, f, 3, db.c_str(), pxfFileTypIndexDB) != 0) return false;
    px.P->px_head->px_primarykeyfields = 1;
    if (PX_set_blob_file(px.P, mb.c_str()) != 0) return false;
    std::vector<char> rec(size_t(PX_get_recordsize(px.P)));
    for (int r = 0; r < rows; ++r) {
        std::fill(rec.begin(), rec.end(), 0);
        PX_put_data_long(px.P, rec.data(), 4, r + 1);
        std::string name = "row" + std::to_string(r);
        PX_put_data_alpha(px.P, rec.data() + 4, 10, name.data());
        std::string memo = SampleMemo(r);
        PX_put_data_blob(px.P, rec.data() + kSampleMemoOffset, kSampleMemoLeader + 10, memo.data(),
                         int(memo.size()));
        if (PX_put_record(px.P, rec.data()) < 0) return false;
    }
    return true;
}

}  // namespace pxoracle
