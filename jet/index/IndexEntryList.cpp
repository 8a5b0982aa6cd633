// Gathering, sorting and checking the entries of a whole index; the layout
// of the list is in IndexEntryList.h.
#include "jet/index/IndexEntryList.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <queue>

#include "db/Exception.h"
#include "jet/Format.h"

namespace jet {

const char* const kDuplicateValuesMessage =
    "The changes you requested to the table were not successful because they would create "
    "duplicate values in the "
    "index, primary key, or relationship. Change the data in the field or fields that contain "
    "duplicate data, "
    "remove the index, or redefine the index to permit duplicate entries and try again.";

void RefuseKeyTooLong(size_t size) {
    throw Exception("Index key of " + std::to_string(size) +
                    " bytes does not fit on an index page.");
}

namespace {

namespace f = format;

constexpr uint32_t kMaxDataPage = 0xFFFFFF;  // an entry names its data page in 3 bytes

// A spilled entry: its 2-byte header (length, exemption in the top bit), its
// key, its row pointer in 4 bytes, all little-endian.
constexpr size_t kPointerSize = 4;
constexpr size_t kRunBuffer = size_t(256) << 10;  // read from each run at a time
constexpr size_t kWriteBuffer = size_t(1) << 20;

// Index order of two entries: key bytes, then the shorter key, then the row.
int CompareViews(const IndexEntryView& a, const IndexEntryView& b) {
    if (int c = std::memcmp(a.Key, b.Key, std::min(a.Length, b.Length))) return c < 0 ? -1 : 1;
    if (a.Length != b.Length) return a.Length < b.Length ? -1 : 1;
    if (a.Pointer != b.Pointer) return a.Pointer < b.Pointer ? -1 : 1;
    return 0;
}

}  // namespace

// The temporary file of the sorted runs: made in the folder named, without
// a name where the system allows (nothing is left behind, whatever ends the
// process), else under a fresh name made exclusively and removed at once.
struct IndexEntryList::Spill {
    size_t Budget = 0;
    std::string Folder;
    int Fd = -1;
    uint64_t End = 0;
    struct Run {
        uint64_t Begin = 0, End = 0;
    };
    std::vector<Run> Runs;

    ~Spill() {
        if (Fd >= 0) ::close(Fd);
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw Exception("cannot " + what + " the temporary file for an index in " + Folder + " (" +
                        std::strerror(errno) + ")");
    }

    void Open() {
        if (Fd >= 0) return;
        Fd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (Fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            std::string name = Folder + "/.tabhaul-index-XXXXXX";
            Fd = ::mkostemp(name.data(), O_CLOEXEC);  // O_CREAT | O_EXCL: no link followed
            if (Fd >= 0) ::unlink(name.c_str());
        }
        if (Fd < 0) Fail("make");
    }

    void Write(const uint8_t* data, size_t size) {
        while (size > 0) {
            ssize_t n = ::pwrite(Fd, data, size, off_t(End));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = ENOSPC;
                Fail("write");
            }
            data += n;
            size -= size_t(n);
            End += uint64_t(n);
        }
    }
};

// Reads one run of the temporary file entry by entry, a buffer at a time.
class RunReader {
  public:
    RunReader(int fd, uint64_t begin, uint64_t end, const std::string& folder)
        : FFd(fd), FAt(begin), FEnd(end), FFolder(folder), FBuffer(kRunBuffer) {}

    bool Next(IndexEntryView& view) {
        if (!Have(2)) return false;
        const uint16_t header = uint16_t(FBuffer[FPos] | FBuffer[FPos + 1] << 8);
        const size_t length = header & 0x7FFF;
        if (!Have(2 + length + kPointerSize)) Damaged();
        const uint8_t* p = FBuffer.data() + FPos;
        view.Key = p + 2;
        view.Length = length;
        view.Exempt = (header & 0x8000) != 0;
        const uint8_t* q = p + 2 + length;
        view.Pointer =
            uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
        FPos += 2 + length + kPointerSize;
        return true;
    }

  private:
    [[noreturn]] void Damaged() const {
        throw Exception("the temporary file for an index in " + FFolder + " ended early");
    }
    // Whether `n` bytes are in the buffer from FPos, reading more if needed.
    bool Have(size_t n) {
        if (FLimit - FPos >= n) return true;
        std::memmove(FBuffer.data(), FBuffer.data() + FPos, FLimit - FPos);
        FLimit -= FPos;
        FPos = 0;
        while (FLimit < n && FAt < FEnd) {
            size_t want = size_t(std::min<uint64_t>(FBuffer.size() - FLimit, FEnd - FAt));
            ssize_t got = ::pread(FFd, FBuffer.data() + FLimit, want, off_t(FAt));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0)
                throw Exception("cannot read the temporary file for an index in " + FFolder + " (" +
                                std::strerror(errno) + ")");
            if (got == 0) Damaged();
            FLimit += size_t(got);
            FAt += uint64_t(got);
        }
        if (FLimit >= n) return true;
        if (FLimit > 0) Damaged();
        return false;
    }

    int FFd;
    uint64_t FAt, FEnd;
    const std::string& FFolder;
    std::vector<uint8_t> FBuffer;
    size_t FPos = 0, FLimit = 0;
};

IndexEntryList::IndexEntryList() = default;
IndexEntryList::~IndexEntryList() = default;
IndexEntryList::IndexEntryList(IndexEntryList&&) noexcept = default;
IndexEntryList& IndexEntryList::operator=(IndexEntryList&&) noexcept = default;

void IndexEntryList::SpillBeyond(size_t budget, std::string folder) {
    if (!FSpill) FSpill = std::make_unique<Spill>();
    FSpill->Budget = budget;
    FSpill->Folder = folder.empty() ? "." : std::move(folder);
}

bool IndexEntryList::Spilled() const { return FSpill && !FSpill->Runs.empty(); }

// The entries held, sorted, to the end of the temporary file as one run.
void IndexEntryList::SpillRun() {
    Sort();
    FSpill->Open();
    Spill::Run run;
    run.Begin = FSpill->End;
    std::vector<uint8_t> out;
    out.reserve(kWriteBuffer + f::kIndexEntrySpace + 8);
    for (const Item& item : FItems) {
        const uint8_t* key = FKeys.data() + item.KeyAt;
        out.insert(out.end(), key - kHeaderSize, key + Length(item));
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(item.Pointer >> (8 * i)));
        if (out.size() >= kWriteBuffer) {
            FSpill->Write(out.data(), out.size());
            out.clear();
        }
    }
    FSpill->Write(out.data(), out.size());
    run.End = FSpill->End;
    FSpill->Runs.push_back(run);
    FKeys.clear();
    FItems.clear();
    FShared = 0;
    FSorted = false;
}

IndexEntryView IndexEntryList::ViewOf(const Item& item) const {
    return {FKeys.data() + item.KeyAt, Length(item), item.Pointer, Exempt(item)};
}

size_t IndexEntryList::BeginKey() {
    FKeys.resize(FKeys.size() + kHeaderSize);
    return FKeys.size();
}

void IndexEntryList::Add(size_t keyStart, uint32_t dataPage, uint8_t row, bool exempt) {
    size_t length = FKeys.size() - keyStart;
    // A key that cannot share a leaf with nothing else fits on no page.
    if (length + f::kIndexRowPointerSize > f::kIndexEntrySpace) {
        Discard(keyStart);
        RefuseKeyTooLong(length);
    }
    if (dataPage > kMaxDataPage) {
        Discard(keyStart);
        throw Exception("Index entry: data page " + std::to_string(dataPage) +
                        " cannot be named in an index.");
    }
    if (keyStart > UINT32_MAX) {
        Discard(keyStart);
        throw Exception("Index entries: the keys of one index outgrew 4 GB.");
    }
    uint16_t header = uint16_t(length | (exempt ? kExemptBit : 0));
    FKeys[keyStart - 2] = uint8_t(header);
    FKeys[keyStart - 1] = uint8_t(header >> 8);
    Item item;
    item.KeyAt = uint32_t(keyStart);
    item.Pointer = dataPage << 8 | row;
    FItems.push_back(item);
    FSorted = false;
    if (FSpill && FSpill->Budget && FKeys.size() + FItems.size() * sizeof(Item) >= FSpill->Budget)
        SpillRun();
}

void IndexEntryList::Reserve(size_t entries, size_t keyBytes) {
    // A hint only, bounded: without the room the buffers grow as entries come.
    size_t maxKeyReserve = size_t(256) << 20;
    if (FSpill && FSpill->Budget) {
        // Held entries never pass the budget: no room beyond it is asked for.
        maxKeyReserve = FSpill->Budget;
        entries = std::min(entries, FSpill->Budget / sizeof(Item));
    }
    try {
        FItems.reserve(entries);
        FKeys.reserve(std::min(keyBytes + entries * kHeaderSize, maxKeyReserve));
    } catch (const std::bad_alloc&) {
    }
}

void IndexEntryList::Clear() {
    FKeys.clear();
    FItems.clear();
    FShared = 0;
    FSorted = false;
    if (FSpill) {
        FSpill->Runs.clear();
        FSpill->End = 0;
    }
}

int IndexEntryList::Compare(const Item& a, const Item& b) const {
    if (a.Head != b.Head) return a.Head < b.Head ? -1 : 1;
    // Equal heads: the bytes both keys have up to the head's end are equal.
    size_t la = Length(a), lb = Length(b);
    size_t n = std::min(la, lb);
    size_t from = std::min(FShared + sizeof a.Head, n);
    if (n > from)
        if (int c =
                std::memcmp(FKeys.data() + a.KeyAt + from, FKeys.data() + b.KeyAt + from, n - from))
            return c < 0 ? -1 : 1;
    if (la != lb) return la < lb ? -1 : 1;
    if (a.Pointer != b.Pointer) return a.Pointer < b.Pointer ? -1 : 1;
    return 0;
}

bool IndexEntryList::SameKey(const Item& a, const Item& b) const {
    return a.Head == b.Head && Length(a) == Length(b) &&
           std::memcmp(FKeys.data() + a.KeyAt, FKeys.data() + b.KeyAt, Length(a)) == 0;
}

void IndexEntryList::Sort() {
    // Keys of one index often start alike (the column flag, a common word);
    // the head is taken after what they all share.
    size_t shared = FItems.empty() ? 0 : Length(FItems[0]);
    const uint8_t* first = FItems.empty() ? nullptr : FKeys.data() + FItems[0].KeyAt;
    for (const Item& item : FItems) {
        const uint8_t* key = FKeys.data() + item.KeyAt;
        size_t n = std::min(shared, Length(item));
        shared = size_t(std::mismatch(key, key + n, first).first - key);
    }
    FShared = shared;
    for (Item& item : FItems) {
        const uint8_t* key = FKeys.data() + item.KeyAt;
        size_t length = Length(item);
        uint64_t head = 0;
        for (size_t i = 0; i < sizeof head; ++i)
            head = head << 8 | (shared + i < length ? key[shared + i] : 0);
        item.Head = head;
    }
    // Keys often arrive in order (a primary key read back in the order the
    // rows were appended): one pass tells, and spares the sort.
    auto less = [this](const Item& a, const Item& b) { return Compare(a, b) < 0; };
    if (!std::is_sorted(FItems.begin(), FItems.end(), less))
        std::sort(FItems.begin(), FItems.end(), less);
    FSorted = true;
}

uint32_t IndexEntryList::CheckSorted(bool unique, const std::string& where) const {
    if (!FSorted && FItems.size() > 1) throw Exception(where + ": index entries were not sorted.");
    if (Spilled()) return CheckMerged(unique, where);
    uint32_t distinct = 0;
    for (size_t i = 0; i < FItems.size(); ++i) {
        const Item& e = FItems[i];
        bool same = false;
        if (i > 0) {
            const Item& prev = FItems[i - 1];
            int c = Compare(prev, e);
            if (c > 0) throw Exception(where + ": index entries are out of order.");
            if (c == 0)
                throw Exception(where + ": row " + std::to_string(e.Pointer >> 8) + ":" +
                                std::to_string(e.Pointer & 0xFF) +
                                " was added to the index twice.");
            same = SameKey(prev, e);
            if (same && unique && !Exempt(e) && !Exempt(prev))
                throw Exception(kDuplicateValuesMessage);
        }
        if (!same) ++distinct;
    }
    return distinct;
}

void IndexEntryList::CopyTo(size_t i, IndexEntry& e) const {
    // Entries are copied out in index order while their keys lie in the
    // order the rows were read: the key a few entries on is asked for now.
    constexpr size_t kAhead = 16;
    if (i + kAhead < FItems.size())
        __builtin_prefetch(FKeys.data() + FItems[i + kAhead].KeyAt - kHeaderSize);
    const Item& item = FItems[i];
    e.Key.assign(FKeys.data() + item.KeyAt, FKeys.data() + item.KeyAt + Length(item));
    e.DataPage = item.Pointer >> 8;
    e.Row = uint8_t(item.Pointer);
    e.Child = 0;
}

// The checks of CheckSorted on the merged runs.
uint32_t IndexEntryList::CheckMerged(bool unique, const std::string& where) const {
    uint32_t distinct = 0;
    KeyBytes prevKey;
    IndexEntryView prev;
    bool first = true;
    ForEach([&](const IndexEntryView& e) {
        bool same = false;
        if (!first) {
            prev.Key = prevKey.data();
            int c = CompareViews(prev, e);
            if (c > 0) throw Exception(where + ": index entries are out of order.");
            if (c == 0)
                throw Exception(where + ": row " + std::to_string(e.Pointer >> 8) + ":" +
                                std::to_string(e.Pointer & 0xFF) +
                                " was added to the index twice.");
            same = prev.Length == e.Length && std::memcmp(prevKey.data(), e.Key, e.Length) == 0;
            if (same && unique && !e.Exempt && !prev.Exempt)
                throw Exception(kDuplicateValuesMessage);
        }
        if (!same) ++distinct;
        first = false;
        prevKey.assign(e.Key, e.Key + e.Length);
        prev = e;
    });
    return distinct;
}

void IndexEntryList::ForEach(const std::function<void(const IndexEntryView&)>& visit) const {
    constexpr size_t kAhead = 16;  // see CopyTo
    if (!Spilled()) {
        for (size_t i = 0; i < FItems.size(); ++i) {
            if (i + kAhead < FItems.size())
                __builtin_prefetch(FKeys.data() + FItems[i + kAhead].KeyAt - kHeaderSize);
            visit(ViewOf(FItems[i]));
        }
        return;
    }
    if (!FSorted && FItems.size() > 1) throw Exception("index entries were not sorted.");
    // Each run, and the entries held, is a source in order; the merge takes
    // the least current entry of all each time.
    std::vector<RunReader> runs;
    runs.reserve(FSpill->Runs.size());
    for (const Spill::Run& r : FSpill->Runs)
        runs.emplace_back(FSpill->Fd, r.Begin, r.End, FSpill->Folder);
    const size_t held = runs.size();  // the source number of the entries held
    std::vector<IndexEntryView> current(runs.size() + 1);
    size_t next = 0;  // the next entry held
    auto advance = [&](size_t source) {
        if (source < held) return runs[source].Next(current[source]);
        if (next >= FItems.size()) return false;
        current[source] = ViewOf(FItems[next++]);
        return true;
    };
    auto later = [&](size_t a, size_t b) { return CompareViews(current[a], current[b]) > 0; };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heap(later);
    for (size_t source = 0; source <= held; ++source)
        if (advance(source)) heap.push(source);
    while (!heap.empty()) {
        size_t source = heap.top();
        heap.pop();
        visit(current[source]);
        if (advance(source)) heap.push(source);
    }
}

}  // namespace jet
