// Named offsets, sizes, flags and page types of the Jet 4 (.mdb) file format.
// Every number the engine reads from or writes into a page is named here; the
// layouts themselves are described in docs/jet4-format.md.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jet::format {

// ---- Pages ------------------------------------------------------------------
inline constexpr uint32_t kPageSize = 4096;
inline constexpr uint32_t kMaxPages = 0x80000000u / kPageSize;  // 2 GB file limit

enum PageType : uint8_t {
    kPageHeader = 0x00,  // page 0 only
    kPageData = 0x01,    // rows of a table, long values, usage maps
    kPageTableDef = 0x02,
    kPageIndexNode = 0x03,
    kPageIndexLeaf = 0x04,
    kPageUsageMap = 0x05,  // bitmap page of a reference usage map
};
// The byte after the type on every page but the header.
inline constexpr uint32_t kPageMarkerOffset = 1;
inline constexpr uint8_t kPageMarker = 0x01;

// ---- Header page (page 0) ---------------------------------------------------
inline constexpr uint32_t kHeaderMagicOffset = 0;     // 00 01 00 00
inline constexpr uint32_t kHeaderFormatIdOffset = 4;  // "Standard Jet DB\0"
inline constexpr char kHeaderJetId[] = "Standard Jet DB";
inline constexpr char kHeaderAceId[] = "Standard ACE DB";
inline constexpr uint32_t kHeaderFormatIdLength = 16;
// One byte: the format's version. Access 2010 and 2016 files hold 0x01 in
// the byte after it, so only this byte counts.
inline constexpr uint32_t kHeaderVersionOffset = 0x14;
inline constexpr uint8_t kVersionJet3 = 0;
inline constexpr uint8_t kVersionJet4 = 1;
// ACE (.accdb): the same pages, catalog, rows and indexes as Jet 4; the
// header's id, the default sort order and the column kinds differ.
inline constexpr uint8_t kVersionAce2007 = 2;
inline constexpr uint8_t kVersionAce2010 = 3;
inline constexpr uint8_t kVersionAce2016 = 5;
inline constexpr uint8_t kVersionAce2019 = 6;

// The area from 0x18 is XOR-masked with the RC4 keystream of this key.
inline constexpr uint32_t kHeaderMaskedOffset = 0x18;
inline constexpr uint32_t kHeaderMaskedLength = 128;
inline constexpr uint8_t kHeaderMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
// Offsets below are absolute page offsets inside the masked area.
inline constexpr uint32_t kHeaderCodePageOffset = 0x3C;     // uint16
inline constexpr uint32_t kHeaderDatabaseKeyOffset = 0x3E;  // uint32; non-zero: pages encoded
inline constexpr uint32_t kHeaderPasswordOffset = 0x42;     // 40 bytes, UCS-2, masked again
inline constexpr uint32_t kHeaderPasswordLength = 40;
inline constexpr uint32_t kHeaderSortOrderOffset = 0x6E;  // uint16 locale id
// The General sort order, the only one whose text keys the engine computes,
// in its two versions: 0 (Jet 4, Access 2007 and 2019 files) and 1 (Access
// 2010 and 2016 files), whose codes differ.
inline constexpr uint16_t kSortOrderGeneral = 1033;
inline constexpr uint8_t kSortOrderGeneralVersion = 0;
inline constexpr uint8_t kSortOrderGeneralVersion1 = 1;
inline constexpr uint32_t kHeaderSortVersionOffset = 0x71;   // uint8, after a zero byte
inline constexpr uint32_t kHeaderCreationDateOffset = 0x72;  // double (TDateTime)

// ---- Data pages (0x01) ------------------------------------------------------
inline constexpr uint32_t kDataFreeSpaceOffset = 2;  // uint16
inline constexpr uint32_t kDataOwnerOffset = 4;      // uint32 tdef page, or "LVAL"
inline constexpr uint32_t kDataRowCountOffset = 12;  // uint16
inline constexpr uint32_t kDataRowTableOffset = 14;  // uint16 per row
inline constexpr uint32_t kDataRowOffsetSize = 2;
inline constexpr uint32_t kLongValueSignature = 0x4C41564Cu;  // "LVAL" read little-endian
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr uint16_t kRowOverflowFlag = 0x4000;  // row holds a pointer to the real row
inline constexpr uint16_t kRowDeletedFlag = 0x8000;   // a delete sets both flags
inline constexpr uint32_t kMaxRowsPerPage = 255;
inline constexpr uint32_t kMaxRowSize = kPageSize - kDataRowTableOffset - kDataRowOffsetSize;

// A row pointer in definitions and long values: (page << 8) | row.
inline constexpr uint32_t PointerPage(uint32_t p) { return p >> 8; }
inline constexpr uint32_t PointerRow(uint32_t p) { return p & 0xFF; }
inline constexpr uint32_t MakePointer(uint32_t page, uint32_t row) {
    return page << 8 | (row & 0xFF);
}

// ---- Table definition pages (0x02) ------------------------------------------
inline constexpr uint32_t kTdefFreeSpaceOffset = 2;  // uint16
inline constexpr uint32_t kTdefNextPageOffset = 4;   // uint32 continuation page, 0 = last
inline constexpr uint32_t kTdefPageHeaderSize = 8;   // continuation pages add from here
inline constexpr uint32_t kTdefLengthOffset = 8;     // uint32 bytes of definition data
inline constexpr uint32_t kTdefMagicOffset = 12;     // uint32 1625
inline constexpr uint32_t kTdefMagic = 1625;
inline constexpr uint32_t kTdefRowCountOffset = 16;
inline constexpr uint32_t kTdefAutoNumberOffset = 20;      // uint32 last AutoNumber given out
inline constexpr uint32_t kTdefAutoNumberFlagOffset = 24;  // byte 1
inline constexpr uint32_t kTdefComplexAutoOffset = 28;
inline constexpr uint32_t kTdefTableTypeOffset = 40;
inline constexpr uint8_t kTableTypeUser = 0x4E;
inline constexpr uint8_t kTableTypeSystem = 0x53;
inline constexpr uint32_t kTdefMaxColumnsOffset = 41;         // uint16 next column number
inline constexpr uint32_t kTdefVarColumnsOffset = 43;         // uint16
inline constexpr uint32_t kTdefColumnCountOffset = 45;        // uint16
inline constexpr uint32_t kTdefLogicalIndexCountOffset = 47;  // uint32
inline constexpr uint32_t kTdefRealIndexCountOffset = 51;     // uint32
inline constexpr uint32_t kTdefOwnedMapOffset = 55;           // pointer
inline constexpr uint32_t kTdefFreeMapOffset = 59;            // pointer
inline constexpr uint32_t kTdefBlocksOffset = 63;

inline constexpr uint32_t kRealIndexCountBlockSize = 12;    // per real index, before the columns
inline constexpr uint32_t kRealIndexUniqueCountOffset = 4;  // inside that block

// Column block, 25 bytes.
inline constexpr uint32_t kColumnBlockSize = 25;
inline constexpr uint32_t kColTypeOffset = 0;
inline constexpr uint32_t kColNumberOffset = 5;        // uint16
inline constexpr uint32_t kColVarIndexOffset = 7;      // uint16
inline constexpr uint32_t kColIndexOffset = 9;         // uint16
inline constexpr uint32_t kColSortOrderOffset = 11;    // uint16 text: locale id
inline constexpr uint32_t kColPrecisionOffset = 11;    // numeric
inline constexpr uint32_t kColScaleOffset = 12;        // numeric
inline constexpr uint32_t kColCodePageOffset = 13;     // uint16 text
inline constexpr uint32_t kColSortVersionOffset = 14;  // text: the sort order's version
// Complex columns (0x12): uint32 MSysComplexColumns.ComplexID.
inline constexpr uint32_t kColComplexIdOffset = 11;
inline constexpr uint32_t kColFlagsOffset = 15;
inline constexpr uint32_t kColExtraFlagsOffset = 16;
inline constexpr uint32_t kColFixedOffsetOffset = 21;  // uint16
inline constexpr uint32_t kColLengthOffset = 23;       // uint16

inline constexpr uint8_t kColFlagFixed = 0x01;
inline constexpr uint8_t kColFlagNullable = 0x02;
inline constexpr uint8_t kColFlagAutoNumber = 0x04;
inline constexpr uint8_t kColFlagReplication = 0x10;
inline constexpr uint8_t kColFlagAutoGuid = 0x40;
inline constexpr uint8_t kColFlagHyperlink = 0x80;
inline constexpr uint8_t kColExtraCompressedUnicode = 0x01;
// A calculated column (Access 2010 and later): Access sets both bits. Its
// block's type code is not the type of its values: that is the column's
// ResultType property (a type code), its formula the Expression property.
// Access declares every calculated column variable-length and nullable;
// those of fixed-size result types are 39 bytes long, text ones 23 bytes
// more than their characters take.
inline constexpr uint8_t kColExtraCalculated = 0xC0;

// Real index block, 52 bytes.
inline constexpr uint32_t kRealIndexBlockSize = 52;
inline constexpr uint32_t kRealIndexColumnsOffset = 4;  // 10 x (uint16 column, uint8 order)
inline constexpr uint32_t kRealIndexMaxColumns = 10;
inline constexpr uint32_t kRealIndexColumnEntrySize = 3;
inline constexpr uint16_t kIndexColumnUnused = 0xFFFF;
inline constexpr uint8_t kIndexOrderAscending = 0x01;
inline constexpr uint32_t kRealIndexMapOffset = 34;    // pointer
inline constexpr uint32_t kRealIndexRootOffset = 38;   // uint32 page
inline constexpr uint32_t kRealIndexFlagsOffset = 46;  // after the root page and 4 unused bytes
inline constexpr uint8_t kIndexFlagUnique = 0x01;
inline constexpr uint8_t kIndexFlagIgnoreNulls = 0x02;
inline constexpr uint8_t kIndexFlagRequired = 0x08;
inline constexpr uint8_t kIndexFlagAlways = 0x80;  // set by Access 2000 and later

// Logical index block, 28 bytes.
inline constexpr uint32_t kLogicalIndexBlockSize = 28;
inline constexpr uint32_t kLogIndexNumberOffset = 4;  // uint32
inline constexpr uint32_t kLogIndexRealOffset = 8;    // uint32 real index number
inline constexpr uint32_t kLogIndexRelTypeOffset = 12;
inline constexpr uint32_t kLogIndexRelIndexOffset = 13;  // uint32
inline constexpr uint32_t kLogIndexRelTableOffset = 17;  // uint32
inline constexpr uint32_t kLogIndexCascadeUpdOffset = 21;
inline constexpr uint32_t kLogIndexCascadeDelOffset = 22;
inline constexpr uint32_t kLogIndexTypeOffset = 23;
inline constexpr uint8_t kIndexTypePrimary = 0x01;
inline constexpr uint8_t kIndexTypeForeign = 0x02;
// Relationship type of a foreign-key logical index: which side the table is on.
inline constexpr uint8_t kRelTypeParent = 0x01;  // the referenced table (".rB", ".rC", ...)
inline constexpr uint8_t kRelTypeChild = 0x02;   // the table holding the foreign key

// Long-value column maps after the index names: uint16 column, owned, free; FFFF ends.
inline constexpr uint32_t kLvMapEntrySize = 10;
inline constexpr uint16_t kLvMapEnd = 0xFFFF;

// Column types the engine does not name (0x0D and 0x11 in Access's own
// MSysAccessObjects, others from Access versions after the ones seen) are
// read as plain bytes, fixed or variable as the column's flags say.

// A Date/Time Extended column's fixed size: its text and the NULs after it.
inline constexpr size_t kDateExtSize = 42;

// ---- Rows -------------------------------------------------------------------
inline constexpr uint32_t kRowColumnCountSize = 2;
inline constexpr uint32_t kRowVarCountSize = 2;
inline constexpr uint32_t kRowVarOffsetSize = 2;

// ---- Calculated values ------------------------------------------------------
// Each stored value of a calculated column (the row's field, or a memo's
// long value) wraps the result: 16 bytes Access leaves zero, a uint32 byte
// length of the result, the result as its type stores it, then 3 bytes
// Access leaves zero. A numeric result is held as an OLE DECIMAL (see
// kCalcDecimal*) rather than as a numeric column stores it.
inline constexpr uint32_t kCalcLengthOffset = 16;
inline constexpr uint32_t kCalcDataOffset = 20;
inline constexpr uint32_t kCalcTrailerSize = 3;
inline constexpr uint32_t kCalcWrapSize = kCalcDataOffset + kCalcTrailerSize;  // 23
// OLE DECIMAL, 16 bytes: uint16 (Access writes 14, VT_DECIMAL, or 0), uint8
// scale, uint8 sign (0x80 negative), uint32 high 32 bits of the magnitude,
// uint64 its low 64 bits.
inline constexpr uint32_t kCalcDecimalSize = 16;
inline constexpr uint32_t kCalcDecimalScaleOffset = 2;
inline constexpr uint32_t kCalcDecimalSignOffset = 3;
inline constexpr uint32_t kCalcDecimalHighOffset = 4;
inline constexpr uint32_t kCalcDecimalLowOffset = 8;
inline constexpr uint8_t kCalcDecimalNegative = 0x80;
inline constexpr uint8_t kCalcDecimalMaxScale = 28;

// ---- Long values (MEMO, OLE) ------------------------------------------------
inline constexpr uint32_t kLongValueHeaderSize = 12;  // length|flags, pointer, 0
inline constexpr uint32_t kLongValueLengthMask = 0x3FFFFFFF;
inline constexpr uint32_t kLongValueInline = 0x80000000u;
inline constexpr uint32_t kLongValueSinglePage = 0x40000000u;
inline constexpr uint32_t kLongValueChainLinkSize =
    4;  // each chained row starts with the next pointer

// ---- Text -------------------------------------------------------------------
inline constexpr uint8_t kCompressedTextMark[2] = {0xFF, 0xFE};
inline constexpr size_t kCompressedTextMarkSize = sizeof kCompressedTextMark;

// ---- Usage maps -------------------------------------------------------------
inline constexpr uint8_t kMapInline = 0x00;
inline constexpr uint8_t kMapReference = 0x01;
inline constexpr uint32_t kMapInlineStartOffset = 1;  // uint32 first page covered
inline constexpr uint32_t kMapInlineBitmapOffset = 5;
inline constexpr uint32_t kMapReferencePagesOffset = 1;  // uint32 per bitmap page
inline constexpr uint32_t kMapPageBitmapOffset = 4;      // inside a 0x05 page
inline constexpr uint32_t kMapPageBits = (kPageSize - kMapPageBitmapOffset) * 8;  // 32,736
// Bitmap pages a reference map can need: those covering pages of a 2 GB
// file. Slots after them cover no possible page; Access leaves junk there.
inline constexpr uint32_t kMapReferenceSlots = (kMaxPages + kMapPageBits - 1) / kMapPageBits;
inline constexpr uint32_t kGlobalMapPage = 1;  // row 0: a set bit means free

// ---- Index pages (0x03 node, 0x04 leaf) --------------------------------------
// Header fields are little-endian; entries are big-endian.
inline constexpr uint32_t kIndexFreeSpaceOffset = 2;      // uint16
inline constexpr uint32_t kIndexOwnerOffset = 4;          // uint32 tdef page
inline constexpr uint32_t kIndexPrevPageOffset = 12;      // uint32 sibling, 0 = none
inline constexpr uint32_t kIndexNextPageOffset = 16;      // uint32 sibling, 0 = none
inline constexpr uint32_t kIndexTailPageOffset = 20;      // uint32 node: right-most child
inline constexpr uint32_t kIndexPrefixLengthOffset = 24;  // uint16 bytes shared by all entries
inline constexpr uint32_t kIndexNodeMarkOffset = 26;      // Access writes 1 on node pages
inline constexpr uint32_t kIndexMaskOffset = 27;          // bit at each entry's end offset
inline constexpr uint32_t kIndexMaskSize = 453;
inline constexpr uint32_t kIndexEntriesOffset = kIndexMaskOffset + kIndexMaskSize;  // 0x1E0
inline constexpr uint32_t kIndexEntrySpace = kPageSize - kIndexEntriesOffset;       // 3616
inline constexpr uint32_t kIndexRowPointerSize = 4;    // 3-byte page + row, big-endian
inline constexpr uint32_t kIndexChildPointerSize = 4;  // node entries: child page

// ---- Index keys ---------------------------------------------------------------
inline constexpr uint8_t kKeyAscendingFlag = 0x7F;  // before each non-null value
inline constexpr uint8_t kKeyDescendingFlag = 0x80;
inline constexpr uint8_t kKeyAscendingNull = 0x00;
inline constexpr uint8_t kKeyDescendingNull = 0xFF;
inline constexpr uint8_t kKeyBooleanTrue = 0x00;  // ascending; descending inverts
inline constexpr uint8_t kKeyBooleanFalse = 0xFF;
inline constexpr uint32_t kKeyMaxTextLength = 255;  // characters of text that count

// ---- Catalog ----------------------------------------------------------------
inline constexpr uint32_t kCatalogTdefPage = 2;  // MSysObjects
inline constexpr int16_t kObjectTypeTable = 1;
inline constexpr int16_t kObjectTypeDatabase = 2;
inline constexpr int16_t kObjectTypeContainer = 3;
inline constexpr int16_t kObjectTypeOdbcLink = 4;
inline constexpr int16_t kObjectTypeQuery = 5;
inline constexpr int16_t kObjectTypeLinkedTable = 6;
inline constexpr int16_t kObjectTypeRelationship = 8;
inline constexpr uint32_t kObjectFlagSystem = 0x80000000u;
inline constexpr uint32_t kObjectFlagAccessSystem = 0x00000002u;
// Type is 16 bits; its sign bit marks Access's own objects (forms, reports).
inline constexpr int16_t kObjectTypeMask = 0x7FFF;

// ---- Property blob (MSysObjects.LvProp) -------------------------------------
// "MR2\0", then chunks: uint32 chunk length (its 6-byte header included),
// uint16 chunk type. The name chunk lists every property name once (uint16
// byte length, UCS-2); each block chunk holds the properties of one object:
// uint32 length of its name part (these 4 bytes, the uint16 name length and
// the name), the object's name (empty for the table itself, else a column),
// then per property: uint16 record length, uint8 flags, uint8 value type (a
// column type code), uint16 index into the name chunk, uint16 value length,
// the value.
inline constexpr uint8_t kPropMagic[4] = {'M', 'R', '2', 0};
inline constexpr uint32_t kPropChunkHeaderSize = 6;
inline constexpr uint16_t kPropChunkNames = 0x80;
inline constexpr uint16_t kPropChunkObject = 0x00;  // the table (or query) itself
inline constexpr uint16_t kPropChunkColumn = 0x01;
inline constexpr uint32_t kPropBlockNameHeaderSize = 6;  // uint32 length, uint16 name bytes
inline constexpr uint32_t kPropRecordHeaderSize = 8;
// Set on the properties the database engine itself defines (Required,
// DefaultValue, ValidationRule, ...); clear on those of Access's designer
// (ColumnWidth, ColumnOrder, ColumnHidden, ...).
inline constexpr uint8_t kPropFlagEngine = 0x01;

// ---- Relationships (MSysRelationships.grbit) --------------------------------
inline constexpr uint32_t kRelFlagOneToOne = 0x00000001;  // both sides unique
inline constexpr uint32_t kRelFlagNotEnforced = 0x00000002;
inline constexpr uint32_t kRelFlagCascadeUpdates = 0x00000100;
inline constexpr uint32_t kRelFlagCascadeDeletes = 0x00001000;

// ---- Rollback journal (NAME-journal beside the database; our own file) ------
// Header: magic, uint32 page size, uint32 committed page count, uint64 salt,
// uint32 state (open, or sealed while a commit writes its pages), uint32
// record count (sealed), uint64 device and uint64 inode of the database,
// uint32 checksum of its identity pages as committed, uint32 checksum of the
// bytes before it. Records follow it back to back: uint32 page number,
// uint64 salt of the transaction, the page's original bytes, uint32 checksum
// of the bytes before it. All little-endian.
inline constexpr char kJournalSuffix[] = "-journal";
inline constexpr char kJournalMagic[8] = {'T', 'H', 'J', 'o', 'u', 'r', 'n', '2'};
inline constexpr char kJournalOldMagic[8] = {'T', 'H', 'J', 'o', 'u', 'r', 'n', '1'};
inline constexpr uint32_t kJournalPageSizeOffset = 8;
inline constexpr uint32_t kJournalPageCountOffset = 12;
inline constexpr uint32_t kJournalSaltOffset = 16;
inline constexpr uint32_t kJournalStateOffset = 24;
inline constexpr uint32_t kJournalRecordCountOffset = 28;
inline constexpr uint32_t kJournalDeviceOffset = 32;
inline constexpr uint32_t kJournalInodeOffset = 40;
inline constexpr uint32_t kJournalIdentityOffset = 48;
inline constexpr uint32_t kJournalHeaderSumOffset = 52;
inline constexpr uint32_t kJournalHeaderSize = 56;
inline constexpr uint32_t kJournalStateOpen = 0;
inline constexpr uint32_t kJournalStateSealed = 1;
inline constexpr uint32_t kJournalRecordSaltOffset = 4;
inline constexpr uint32_t kJournalRecordDataOffset = 12;
// A record of the journal of a file with pages of `pageSize` bytes.
inline constexpr uint32_t JournalRecordSize(uint32_t pageSize) {
    return kJournalRecordDataOffset + pageSize + 4;
}
inline constexpr uint32_t kJournalRecordSize = JournalRecordSize(kPageSize);

}  // namespace jet::format
