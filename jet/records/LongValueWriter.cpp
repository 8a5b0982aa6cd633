/*
 * Stores long values and lists the rows that a stored value occupies. Store picks the form by
 * size: inline when the caller allows it and the data is small, otherwise one row, otherwise a
 * chain, with rows placed through FPages. It returns the field that the caller must put in the
 * table row, since that field holds the only link to the data. Rows goes the other way, from such
 * a header to its row pointers.
 */
#include "jet/records/LongValueWriter.h"

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/DataPage.h"

namespace jet {

namespace {
constexpr uint32_t kMaxChainRows = 1u << 20;  // far above any value the length field allows
}  // namespace

// FPages is declared before FWhat, so it receives `what` before the string is moved away; the body
// must therefore use FWhat.
LongValueWriter::LongValueWriter(PageFile& file, Allocator& allocator, const ColumnDef& column,
                                 std::string what)
    : FPages(file, allocator, format::kLongValueSignature, column.LvOwnedMap, column.LvFreeMap,
             what),
      FWhat(std::move(what)),
      FSingleRowMax(file.GetLayout().MaxRowSize) {
    if (column.LvOwnedMap == 0)
        throw Exception(FWhat + ": column '" + column.Name +
                        "' has no usage map for its long values");
}

std::vector<uint8_t> LongValueWriter::Inline(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> field(format::kLongValueHeaderSize, 0);
    PutU32LE(field, 0, uint32_t(data.size()) | format::kLongValueInline);
    field.insert(field.end(), data.begin(), data.end());
    return field;
}

std::vector<uint8_t> LongValueWriter::Store(const std::vector<uint8_t>& data, bool allowInline) {
    // The top two bits of the length word carry the storage flags, so a length must not reach into
    // them.
    if (data.size() > format::kLongValueLengthMask)
        throw Exception(FWhat + ": a long value of " + std::to_string(data.size()) +
                        " bytes is too large");
    if (allowInline && data.size() <= kMaxInline) return Inline(data);
    std::vector<uint8_t> field(format::kLongValueHeaderSize, 0);
    if (data.size() <= FSingleRowMax) {
        uint32_t pointer = FPages.Insert(data);
        PutU32LE(field, 0, uint32_t(data.size()) | format::kLongValueSinglePage);
        PutU32LE(field, 4, pointer);
        return field;
    }
    // If a row took 100 bytes, pieceMax would be 96, and 200 bytes would need (200 + 95) / 96 = 3
    // pieces of 96, 96 and 8 bytes.
    const size_t pieceMax = FSingleRowMax - format::kLongValueChainLinkSize;
    size_t pieces = (data.size() + pieceMax - 1) / pieceMax;
    uint32_t next = 0;
    // Insert returns the new row's pointer, which the piece before it stores as its link. After
    // the loop `next` points at piece 0, as the header needs.
    for (size_t i = pieces; i-- > 0;) {
        size_t from = i * pieceMax;
        size_t len = std::min(pieceMax, data.size() - from);
        std::vector<uint8_t> row(format::kLongValueChainLinkSize + len);
        PutU32LE(row, 0, next);
        std::copy(data.begin() + long(from), data.begin() + long(from + len), row.begin() + 4);
        next = FPages.Insert(row);
    }
    PutU32LE(field, 0, uint32_t(data.size()));
    PutU32LE(field, 4, next);
    return field;
}

std::vector<uint32_t> LongValueWriter::Rows(PageFile& file, const std::vector<uint8_t>& header,
                                            const std::string& what) {
    std::vector<uint32_t> rows;
    ByteView h(header, what);
    uint32_t lengthAndFlags = h.U32LE(0);
    if (lengthAndFlags & format::kLongValueInline) return rows;
    uint32_t pointer = h.U32LE(4);
    if (lengthAndFlags & format::kLongValueSinglePage) {
        rows.push_back(pointer);
        return rows;
    }
    while (pointer != 0) {
        // This limit is what stops the walk when the links form a loop.
        if (rows.size() >= kMaxChainRows) file.Fail(what + ": long-value chain does not end");
        rows.push_back(pointer);
        DataPage page(file, format::PointerPage(pointer), what);
        ByteView row = page.Row(format::PointerRow(pointer));
        pointer = row.U32LE(0);
    }
    return rows;
}

}  // namespace jet
