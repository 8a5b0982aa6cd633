// What differs between the file layouts the engine reads: Jet 4 (and ACE,
// which shares it) and Jet 3 (Access 97). Where Jet 3 stores the same
// structure with other sizes (2048-byte pages, narrower definition blocks,
// 1-byte counts in rows) the code path is shared and the sizes and offsets
// come from here; where the structure itself differs (text in the database's
// code page, the row's variable-offset table with its jump table) the code
// asks Jet3 and says why at that place. Offsets not named here are the same
// in both and live in Format.h. The Jet 3 numbers were taken from the
// Access 97 fixture files (mdb97/) and agree with mdbtools' format notes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/Format.h"

namespace jet {

struct Layout {
    bool Jet3 = false;
    uint32_t PageSize = format::kPageSize;

    // Header page: the masked area's length and where the sort order lies
    // (Jet 3 keeps it before the code page and has no version byte for it).
    uint32_t HeaderMaskedLength = format::kHeaderMaskedLength;
    uint32_t HeaderSortOrderOffset = format::kHeaderSortOrderOffset;

    // Data pages.
    uint32_t DataRowCountOffset = format::kDataRowCountOffset;
    uint32_t DataRowTableOffset = format::kDataRowTableOffset;

    // Table definitions: the fixed header.
    uint32_t TdefRowCountOffset = format::kTdefRowCountOffset;
    uint32_t TdefAutoNumberOffset = format::kTdefAutoNumberOffset;
    uint32_t TdefTableTypeOffset = format::kTdefTableTypeOffset;
    uint32_t TdefMaxColumnsOffset = format::kTdefMaxColumnsOffset;
    uint32_t TdefVarColumnsOffset = format::kTdefVarColumnsOffset;
    uint32_t TdefColumnCountOffset = format::kTdefColumnCountOffset;
    uint32_t TdefLogicalIndexCountOffset = format::kTdefLogicalIndexCountOffset;
    uint32_t TdefRealIndexCountOffset = format::kTdefRealIndexCountOffset;
    uint32_t TdefOwnedMapOffset = format::kTdefOwnedMapOffset;
    uint32_t TdefFreeMapOffset = format::kTdefFreeMapOffset;
    uint32_t TdefBlocksOffset = format::kTdefBlocksOffset;
    uint32_t RealIndexCountBlockSize = format::kRealIndexCountBlockSize;

    // Column blocks.
    uint32_t ColumnBlockSize = format::kColumnBlockSize;
    uint32_t ColNumberOffset = format::kColNumberOffset;
    uint32_t ColVarIndexOffset = format::kColVarIndexOffset;
    uint32_t ColIndexOffset = format::kColIndexOffset;
    uint32_t ColSortOrderOffset = format::kColSortOrderOffset;
    uint32_t ColCodePageOffset = format::kColCodePageOffset;
    uint32_t ColFlagsOffset = format::kColFlagsOffset;
    uint32_t ColFixedOffsetOffset = format::kColFixedOffsetOffset;
    uint32_t ColLengthOffset = format::kColLengthOffset;

    // Names of columns and indexes: the size of their length prefix.
    uint32_t NameLengthSize = 2;

    // Real and logical index blocks.
    uint32_t RealIndexBlockSize = format::kRealIndexBlockSize;
    uint32_t RealIndexColumnsOffset = format::kRealIndexColumnsOffset;
    uint32_t RealIndexMapOffset = format::kRealIndexMapOffset;
    uint32_t RealIndexRootOffset = format::kRealIndexRootOffset;
    uint32_t RealIndexFlagsOffset = format::kRealIndexFlagsOffset;
    uint32_t LogicalIndexBlockSize = format::kLogicalIndexBlockSize;
    uint32_t LogIndexNumberOffset = format::kLogIndexNumberOffset;  // the rest follow it

    // Rows: the column count, the variable count and each variable offset.
    uint32_t RowCountSize = format::kRowColumnCountSize;
    // The largest row the writer puts on a page (a table's row or a piece
    // of a long value): the record size Jet 4 allows, below what a page
    // could physically take; for Jet 3's 2048-byte pages an estimate.
    uint32_t MaxRowSize = 4060;

    // Index pages: Jet 3 lacks Jet 4's uint32 at 8, keeps the prefix length
    // in one byte and its mask and entries nearer the start.
    uint32_t IndexPrevPageOffset = format::kIndexPrevPageOffset;
    uint32_t IndexNextPageOffset = format::kIndexNextPageOffset;
    uint32_t IndexTailPageOffset = format::kIndexTailPageOffset;
    uint32_t IndexPrefixLengthOffset = format::kIndexPrefixLengthOffset;
    uint32_t IndexPrefixLengthSize = 2;
    uint32_t IndexMaskOffset = format::kIndexMaskOffset;
    uint32_t IndexEntriesOffset = format::kIndexEntriesOffset;

    // Usage-map pages: bits after their 4-byte header.
    uint32_t MapPageBits = format::kMapPageBits;
    // The bitmap bytes of the inline usage-map rows Access gives a new
    // table, index or long-value column: 64 (512 pages); Access 97's are
    // 128 (1024 pages), as its global map's.
    uint32_t InlineMapBitmapBytes = 64;

    static const Layout& Jet4();
    static const Layout& Jet3Layout();
    // The layout of a file whose page 0 starts with `head` (at least
    // Header::kIdentityBytes bytes): Jet 3 when its version byte says so,
    // else Jet 4.
    static const Layout& ForHead(const uint8_t* head, size_t size);
    // The layout of the file a page of `size` bytes was read from: Jet 3
    // pages are the only ones of 2048 bytes.
    static const Layout& ForPageSize(size_t size);
};

// Jet 3 constants that have no Jet 4 counterpart.
namespace format3 {
inline constexpr uint32_t kPageSize = 2048;
inline constexpr uint32_t kHeaderMaskedLength = 126;
inline constexpr uint32_t kHeaderSortOrderOffset = 0x3A;  // uint16 locale id
// The password: 20 bytes in the code page, under the header's mask only.
inline constexpr uint32_t kHeaderPasswordLength = 20;
// Rows: variable offsets are one byte each; a jump table between them and
// the variable count lists, for each 256-byte boundary the variable data
// crosses, the first variable column that lies beyond it.
inline constexpr uint32_t kRowJumpSpan = 256;
// The jump byte of a boundary no variable offset lies beyond.
inline constexpr uint8_t kRowJumpUnused = 0xFF;
// Every table-definition page (continuations too) holds these two bytes
// where Jet 4 keeps the page's free space.
inline constexpr uint8_t kTdefPageMark[2] = {'V', 'C'};
// Property blobs (MSysObjects.LvProp) start with this instead of "MR2\0".
inline constexpr uint8_t kPropMagic[4] = {'K', 'K', 'D', 0};
}  // namespace format3

}  // namespace jet
