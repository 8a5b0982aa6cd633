/*
 * Decodes and encodes the header that stands for a long value in a table row, and gathers the
 * value's bytes from where the header says they lie. ReadLongValue decodes the header first, then
 * copies the data out of the field itself, one row, or a linked chain of rows. The last two paths
 * fetch rows through LongValueRow, which checks the page before its bytes are used. The returned
 * vector owns its bytes, so it does not depend on the pages read.
 */
#include "jet/records/LongValue.h"

#include <algorithm>
#include <memory>
#include <set>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/PageFile.h"

namespace jet {

using namespace format;

// The inline flag is tested first, so it wins if both flags are set. For example, the word
// 0x80000005 gives Length 5 and Inline, and 0x40001000 gives Length 4096 and SinglePage.
LongValueHeader LongValueHeader::Decode(const ByteView& field) {
    LongValueHeader h;
    uint32_t word = field.U32LE(0);
    h.Length = word & kLongValueLengthMask;
    h.Storage = (word & kLongValueInline)       ? Kind::Inline
                : (word & kLongValueSinglePage) ? Kind::SinglePage
                                                : Kind::Chain;
    h.Pointer = field.U32LE(4);
    field.Check(0, kLongValueHeaderSize);
    return h;
}

std::array<uint8_t, 12> LongValueHeader::Encode() const {
    uint32_t word =
        (Length & kLongValueLengthMask) | (Storage == Kind::Inline       ? kLongValueInline
                                           : Storage == Kind::SinglePage ? kLongValueSinglePage
                                                                         : 0);
    // The loop fills bytes 0 to 7, low byte first; bytes 8 to 11 keep the zero set here.
    std::array<uint8_t, 12> out{};
    for (int i = 0; i < 4; ++i) {
        out[size_t(i)] = uint8_t(word >> (8 * i));
        out[size_t(4 + i)] = uint8_t(Pointer >> (8 * i));
    }
    return out;
}

namespace {

// One long-value row: checks the page's owner and returns the row's bytes.
ByteView LongValueRow(PageFile& file, uint32_t pointer, const std::string& what,
                      std::shared_ptr<const Page>& hold) {
    if (PointerPage(pointer) == 0)
        throw Exception(file.Path() + ": " + what + ": long-value pointer to page 0");
    DataPage page(file, PointerPage(pointer), what);
    if (page.Owner() != kLongValueSignature)
        throw Exception(file.Where(page.Number(), what) + ": the long-value pointer " +
                        Hex(pointer) + " leads to a page that holds no long values");
    // The returned view points into the page's bytes, so `hold` keeps them alive once the local
    // DataPage is gone. Callers copy the row before reusing `hold` for the next one.
    hold = page.Bytes();
    return page.Row(PointerRow(pointer));
}

}  // namespace

std::vector<uint8_t> ReadLongValue(PageFile* file, const ByteView& field, const std::string& what) {
    LongValueHeader h = LongValueHeader::Decode(field);
    if (h.Storage == LongValueHeader::Kind::Inline) {
        ByteView data =
            field.Sub(kLongValueHeaderSize, field.size() - kLongValueHeaderSize, field.What());
        if (data.size() != h.Length)
            throw Exception(field.What() + ": inline long value of " + std::to_string(data.size()) +
                            " bytes claims " + std::to_string(h.Length));
        return std::vector<uint8_t>(data.data(), data.data() + data.size());
    }
    if (!file) throw Exception(field.What() + ": long value outside the row cannot be read here");
    std::shared_ptr<const Page> hold;
    if (h.Storage == LongValueHeader::Kind::SinglePage) {
        ByteView row = LongValueRow(*file, h.Pointer, what, hold);
        // A longer row is accepted and only its first Length bytes are taken, whereas inline and
        // chained values must match Length exactly.
        if (row.size() < h.Length)
            throw Exception(row.What() + ": long value of " + std::to_string(h.Length) +
                            " bytes but its row holds " + std::to_string(row.size()));
        return std::vector<uint8_t>(row.data(), row.data() + h.Length);
    }
    std::vector<uint8_t> out;
    // The claimed length can reach almost 1 GiB, so at most 16 MiB is reserved before the rows
    // have confirmed it.
    out.reserve(std::min<size_t>(h.Length, size_t(16) << 20));
    std::set<uint32_t> seen;
    for (uint32_t p = h.Pointer; p != 0;) {
        if (!seen.insert(p).second)
            throw Exception(file->Path() + ": " + what + ": the long-value chain loops at " +
                            Hex(p));
        ByteView row = LongValueRow(*file, p, what, hold);
        uint32_t next = row.U32LE(0);
        size_t part = row.size() - kLongValueChainLinkSize;
        if (out.size() + part > h.Length)
            throw Exception(row.What() + ": the long-value chain holds more than its " +
                            std::to_string(h.Length) + " bytes");
        out.insert(out.end(), row.data() + kLongValueChainLinkSize, row.data() + row.size());
        p = next;
    }
    // Also catches a header whose pointer is 0 but whose length is not.
    if (out.size() != h.Length)
        throw Exception(file->Path() + ": " + what + ": the long-value chain ends after " +
                        std::to_string(out.size()) + " of " + std::to_string(h.Length) + " bytes");
    return out;
}

}  // namespace jet
