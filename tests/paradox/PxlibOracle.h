// Reading tables through pxlib, an independent Paradox implementation, for
// comparison with our reader. pxlib decodes one field at a time from a raw
// record; values come back as text so that a test can compare them with ours.
#pragma once

extern "C" {
#include <paradox.h>
}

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

}  // namespace pxoracle
