#include "jet/pages/Layout.h"

#include <cstring>

namespace jet {

const Layout& Layout::Jet4() {
    static const Layout layout;
    return layout;
}

// Jet 3 (Access 97), read from the fixtures' definitions: the definition
// header lacks Jet 4's magic and its 20 bytes of counts before the table
// type; column blocks are 18 bytes (type, number, variable index, column
// index, an unknown uint16, sort order, code page, flags, fixed offset,
// length); real index blocks (39 bytes) and logical ones (20 bytes) lack
// Jet 4's leading and trailing unknown bytes.
const Layout& Layout::Jet3Layout() {
    static const Layout layout = [] {
        Layout l;
        l.Jet3 = true;
        l.PageSize = format3::kPageSize;
        l.HeaderMaskedLength = format3::kHeaderMaskedLength;
        l.HeaderSortOrderOffset = format3::kHeaderSortOrderOffset;
        l.DataRowCountOffset = 8;
        l.DataRowTableOffset = 10;
        l.TdefRowCountOffset = 12;
        l.TdefAutoNumberOffset = 16;
        l.TdefTableTypeOffset = 20;
        l.TdefMaxColumnsOffset = 21;
        l.TdefVarColumnsOffset = 23;
        l.TdefColumnCountOffset = 25;
        l.TdefLogicalIndexCountOffset = 27;
        l.TdefRealIndexCountOffset = 31;
        l.TdefOwnedMapOffset = 35;
        l.TdefFreeMapOffset = 39;
        l.TdefBlocksOffset = 43;
        l.RealIndexCountBlockSize = 8;
        l.ColumnBlockSize = 18;
        l.ColNumberOffset = 1;
        l.ColVarIndexOffset = 3;
        l.ColIndexOffset = 5;
        l.ColSortOrderOffset = 9;
        l.ColCodePageOffset = 11;
        l.ColFlagsOffset = 13;
        l.ColFixedOffsetOffset = 14;
        l.ColLengthOffset = 16;
        l.NameLengthSize = 1;
        l.RealIndexBlockSize = 39;
        l.RealIndexColumnsOffset = 0;
        l.RealIndexMapOffset = 30;
        l.RealIndexRootOffset = 34;
        l.RealIndexFlagsOffset = 38;
        l.LogicalIndexBlockSize = 20;
        l.LogIndexNumberOffset = 0;
        l.RowCountSize = 1;
        l.IndexPrevPageOffset = 8;
        l.IndexNextPageOffset = 12;
        l.IndexTailPageOffset = 16;
        l.IndexPrefixLengthOffset = 20;
        l.IndexPrefixLengthSize = 1;  // the byte after it: 01 on node pages
        l.IndexMaskOffset = 0x16;
        l.IndexEntriesOffset = 0xF8;
        l.MapPageBits = (format3::kPageSize - format::kMapPageBitmapOffset) * 8;
        l.InlineMapBitmapBytes = 128;
        l.MaxRowSize = 2012;
        return l;
    }();
    return layout;
}

const Layout& Layout::ForHead(const uint8_t* head, size_t size) {
    if (size > format::kHeaderVersionOffset && head[0] == format::kPageHeader &&
        size >= format::kHeaderFormatIdOffset + format::kHeaderFormatIdLength &&
        std::memcmp(head + format::kHeaderFormatIdOffset, format::kHeaderJetId,
                    format::kHeaderFormatIdLength) == 0 &&
        head[format::kHeaderVersionOffset] == format::kVersionJet3)
        return Jet3Layout();
    return Jet4();
}

const Layout& Layout::ForPageSize(size_t size) {
    return size == format3::kPageSize ? Jet3Layout() : Jet4();
}

}  // namespace jet
