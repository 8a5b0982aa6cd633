// Gathering, sorting and checking the entries of a whole index; the layout
// of the list is in IndexEntryList.h.
#include "jet/index/IndexEntryList.h"

#include <algorithm>
#include <cstring>
#include <new>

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

}  // namespace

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
}

void IndexEntryList::Reserve(size_t entries, size_t keyBytes) {
    // A hint only, bounded: without the room the buffers grow as entries come.
    constexpr size_t kMaxKeyReserve = size_t(256) << 20;
    try {
        FItems.reserve(entries);
        FKeys.reserve(std::min(keyBytes + entries * kHeaderSize, kMaxKeyReserve));
    } catch (const std::bad_alloc&) {
    }
}

void IndexEntryList::Clear() {
    FKeys.clear();
    FItems.clear();
    FShared = 0;
    FSorted = false;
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
    std::sort(FItems.begin(), FItems.end(),
              [this](const Item& a, const Item& b) { return Compare(a, b) < 0; });
    FSorted = true;
}

uint32_t IndexEntryList::CheckSorted(bool unique, const std::string& where) const {
    if (!FSorted && FItems.size() > 1) throw Exception(where + ": index entries were not sorted.");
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

}  // namespace jet
