// Named offsets, sizes, type codes and flags of the Paradox table family
// (.DB data files and the .PX/.Xnn/.Ynn/.XGn/.YGn index files, which share the
// header layout, and the .MB blob file). All header integers are little-endian;
// user data in records is big-endian with the sign bit flipped (see FieldCodec).
#pragma once

#include <cstddef>
#include <cstdint>

namespace paradox {

// ---- Fixed header, common to every file of the family ----
inline constexpr size_t kHdrRecordSize = 0x00;     // u16
inline constexpr size_t kHdrHeaderSize = 0x02;     // u16: where block 1 starts
inline constexpr size_t kHdrFileType = 0x04;       // u8, FileType below
inline constexpr size_t kHdrBlockSizeKiB = 0x05;   // u8: 1, 2, 4, 8, 16 or 32
inline constexpr size_t kHdrRecordCount = 0x06;    // u32
inline constexpr size_t kHdrNextBlock = 0x0A;      // u16: blocks in use
inline constexpr size_t kHdrFileBlocks = 0x0C;     // u16: blocks in the file
inline constexpr size_t kHdrFirstBlock = 0x0E;     // u16: head of the data chain, 0 = none
inline constexpr size_t kHdrLastBlock = 0x10;      // u16
inline constexpr size_t kHdrIndexField = 0x15;     // u8: index files: see "Index files" below
inline constexpr size_t kHdrFieldCount = 0x21;     // i16
inline constexpr size_t kHdrKeyFieldCount = 0x23;  // i16: first N fields form the primary key
inline constexpr size_t kHdrEncryption3 = 0x25;    // u32: encryption (file versions 3 and 4)
inline constexpr size_t kHdrSortOrder = 0x29;      // u8
inline constexpr size_t kHdrFileVersion = 0x39;    // u8, kVersion* below
inline constexpr size_t kHdrAutoIncrement = 0x49;  // u32: next autoincrement value
inline constexpr size_t kHdrIndexFlags = 0x55;     // u8: index files, kIndexFlag* below
inline constexpr size_t kHdrBaseSize = 0x58;       // end of the common part

// ---- Extension of .DB and .Xnn headers from file version 5 on ----
inline constexpr size_t kHdrEncryption4 = 0x5C;   // u32: encryption (versions 5+)
inline constexpr size_t kHdrCodePage = 0x6A;      // u16: DOS/Windows code page
inline constexpr size_t kHdrExtendedSize = 0x78;  // field info starts here

// kHdrEncryption3 holds this marker in version 5+ files; the real value is at kHdrEncryption4.
inline constexpr uint32_t kEncryptionMovedMarker = 0xFF00FF00;

// After the fixed part: {u8 type, u8 size} per field, a 4-byte pointer, then
// (files with field names) a 4-byte pointer per field, the stored table name,
// the zero-terminated field names, i16 field numbers, the sort-order name and,
// in .XGn/.YGn files, the index name.
inline constexpr size_t kFieldInfoSize = 2;
inline constexpr size_t kPointerSize = 4;
inline constexpr size_t kTableNameSize = 79;      // file versions up to 11
inline constexpr size_t kTableNameSizeV12 = 261;  // file version 12
inline constexpr size_t kFieldNumberSize = 2;

// ---- File types (kHdrFileType) ----
enum FileType : uint8_t {
    kFileKeyedDb = 0,
    kFilePrimaryIndex = 1,  // .PX
    kFileUnkeyedDb = 2,
    kFileSecondaryX = 3,     // .Xnn, non-incremental
    kFileSecondaryY = 4,     // .Ynn
    kFileSecondaryXInc = 5,  // .Xnn, incremental
    kFileCompositeX = 6,     // .XGn, non-incremental
    kFileCompositeY = 7,     // .YGn
    kFileCompositeXInc = 8,  // .XGn, incremental
};

// ---- File versions (kHdrFileVersion) ----
inline constexpr uint8_t kVersion30 = 3;
inline constexpr uint8_t kVersion35 = 4;
inline constexpr uint8_t kVersion40First = 5;  // 5..9 are 4.x; the header extension starts here
inline constexpr uint8_t kVersion50First = 10;
inline constexpr uint8_t kVersion70 = 12;
inline constexpr uint8_t kVersionMin = 3;
inline constexpr uint8_t kVersionMax = 12;

// ---- Index files (.Xnn, .XGn): what their headers add ----
// kHdrIndexField holds the table's field number (from 1) of the first index
// field: the indexed field of an .Xnn, the first of several in an .XGn.
// An index file is itself a table: the index fields, then the fields that
// locate a record, the first of them part of its key (kHdrKeyFieldCount):
// keyed tables: the primary-key fields (key) and "Blk Num";
// unkeyed tables: "Tup No", "Blk Num" (key) and "Tup Offset".
inline constexpr int kIndexUnkeyedLocatorKeys = 2;  // "Tup No", "Blk Num"
// Flags at kHdrIndexFlags. Case-insensitive indexes store their keys folded
// to upper case (ANDREY where the table holds Andrey); descending ones store
// them in reverse order. 0x20 is set on the Paradox 7 indexes whose keys are
// all distinct and on none that holds a duplicate: it most likely marks a
// unique index, but that is not certain enough to refuse rows over it.
inline constexpr uint8_t kIndexFlagCaseInsensitive = 0x01;
inline constexpr uint8_t kIndexFlagDescending = 0x10;
inline constexpr uint8_t kIndexFlagProbablyUnique = 0x20;
// In an index file's field numbers, the index fields carry the table's field
// number (from 1), with this bit on a field that sorts descending; the
// locator fields carry their own position in the index file.
inline constexpr uint16_t kFieldNumberDescending = 0x8000;

// ---- Validity checks (.VAL), versions 0x09 (Paradox 4) to 0x0C (Paradox 7) ----
inline constexpr size_t kValVersion = 0x01;     // u8
inline constexpr size_t kValCheckCount = 0x02;  // u8: check entries
inline constexpr size_t kValFooter = 0x09;      // u32: offset of the footer
inline constexpr size_t kValIntegrity = 0x0D;   // u32: referential-integrity section, 0 = none
inline constexpr size_t kValFirstCheck = 0x35;  // check entries start here
inline constexpr uint8_t kValVersionMin = 0x09;
inline constexpr uint8_t kValVersionMax = 0x0C;
inline constexpr uint8_t kValVersion70 = 0x0C;  // stores a longer table name in the footer
// Paradox 3 wrote a layout of its own; its second byte is this.
inline constexpr uint8_t kValParadox3Marker = 0x01;

// One check entry.
inline constexpr size_t kCheckField = 0x00;          // u8: field index from 0
inline constexpr size_t kCheckPictureLength = 0x01;  // u8: incl. the terminating zero
inline constexpr size_t kCheckRequired = 0x02;       // u8: non-zero = required
inline constexpr size_t kCheckFlags = 0x03;          // u8: kLookup* bits
inline constexpr size_t kCheckLookup = 0x04;         // u32 marker
inline constexpr size_t kCheckMinimum = 0x0C;        // u32 marker
inline constexpr size_t kCheckMaximum = 0x10;        // u32 marker
inline constexpr size_t kCheckDefault = 0x14;        // u32 marker
inline constexpr size_t kCheckPicture = 0x18;        // u32 marker
inline constexpr size_t kCheckFixedSize = 0x1C;
inline constexpr size_t kCheckLookupSize = 0x50;   // table-lookup block
inline constexpr uint8_t kLookupAllFields = 0x01;  // fills every corresponding field
inline constexpr uint8_t kLookupHelp = 0x02;       // the user may pick from the table

// Footer: u16 field count, 4 bytes, u16 field number x count, {u8 type, u8
// size} x count, the stored table name (kTableNameSize bytes, or
// kTableNameSizeV12 from kValVersion70 on), zero-terminated field names.
inline constexpr size_t kValFooterFieldCount = 0x00;
inline constexpr size_t kValFooterFieldNumbers = 0x06;

// ---- Data blocks ----
// Block n (counted from 1) starts at headerSize + (n - 1) * blockSize.
inline constexpr size_t kBlockNext = 0;         // u16: following block, 0 = end of chain
inline constexpr size_t kBlockPrev = 2;         // u16: preceding block
inline constexpr size_t kBlockAddDataSize = 4;  // i16: (records - 1) * recordSize; < 0 = empty
inline constexpr size_t kBlockHeaderSize = 6;
inline constexpr size_t kBlockSizeUnit = 1024;
inline constexpr unsigned kBlockSizeMaxKiB = 32;

// ---- Field type codes (field info byte 0) ----
enum FieldTypeCode : uint8_t {
    kFtAlpha = 0x01,
    kFtDate = 0x02,
    kFtShort = 0x03,
    kFtLong = 0x04,
    kFtMoney = 0x05,
    kFtNumber = 0x06,
    kFtLogical = 0x09,
    kFtMemo = 0x0C,
    kFtBinary = 0x0D,
    kFtFmtMemo = 0x0E,
    kFtOle = 0x0F,
    kFtGraphic = 0x10,
    kFtTime = 0x14,
    kFtTimestamp = 0x15,
    kFtAutoInc = 0x16,
    kFtBcd = 0x17,
    kFtBytes = 0x18,
};

inline constexpr size_t kShortSize = 2;
inline constexpr size_t kLongSize = 4;
inline constexpr size_t kDoubleSize = 8;
inline constexpr size_t kDateSize = 4;
inline constexpr size_t kTimeSize = 4;
inline constexpr size_t kLogicalSize = 1;
inline constexpr size_t kBcdSize = 17;  // stored bytes; the declared size is the scale
inline constexpr unsigned kBcdMaxScale = 32;
inline constexpr size_t kBcdDigits = 32;  // nibbles after the sign/scale byte
inline constexpr uint8_t kBcdPositive = 0x80;
inline constexpr uint8_t kBcdNotNull = 0x40;
inline constexpr uint8_t kBcdScaleMask = 0x3F;
inline constexpr uint8_t kLogicalFalse = 0x80;
inline constexpr uint8_t kLogicalTrue = 0x81;

// Dates count days with 0001-01-01 as day 1; 1970-01-01 is day 719163.
inline constexpr int64_t kDateDayOf1970 = 719163;

// ---- Blob fields: leader bytes, then this tail ----
inline constexpr size_t kBlobTailSize = 10;
inline constexpr size_t kBlobTailOffset = 0;  // u32 LE: .MB offset | sub-allocation index
inline constexpr size_t kBlobTailLength = 4;  // u32 LE: content length, 0 = null
inline constexpr size_t kBlobTailModNr = 8;   // u16 LE: modification number
inline constexpr uint32_t kBlobIndexMask = 0xFF;
inline constexpr uint32_t kBlobIndexSingle = 0xFF;  // low byte of a single-blob pointer

// ---- .MB blob file ----
inline constexpr size_t kMbChunkSize = 4096;  // .MB blocks are counted in 4 KiB chunks
inline constexpr size_t kMbBlockType = 0;     // u8
inline constexpr size_t kMbBlockChunks = 1;   // u16: size of the block in chunks
inline constexpr size_t kMbSingleLength = 3;  // u32: content length (single-blob block)
inline constexpr size_t kMbSingleModNr = 7;   // u16
inline constexpr size_t kMbSingleData = 9;    // content starts here
inline constexpr size_t kMbSubTable = 12;     // sub-allocation table: 64 entries of 5 bytes
inline constexpr size_t kMbSubEntrySize = 5;
inline constexpr size_t kMbSubEntries = 64;
inline constexpr size_t kMbSubDataOffset = 0;  // u8: offset in the block / 16
inline constexpr size_t kMbSubLength16 = 1;    // u8: length / 16, rounded up
inline constexpr size_t kMbSubModNr = 2;       // u16
inline constexpr size_t kMbSubLengthMod = 4;   // u8: length % 16
inline constexpr size_t kMbSubUnit = 16;

enum MbBlockType : uint8_t {
    kMbHeader = 0,
    kMbSingle = 2,
    kMbSuballocated = 3,
    kMbFree = 4,
};

// Graphic contents as stored begin with this 8-byte header before the image:
// u16 1, u16 0x0100, u32 image size. The reader keeps it (content as stored).
inline constexpr size_t kGraphicHeaderSize = 8;

// The code page that tables without a stored one (file versions 3 and 4) use
// unless the caller names another.
inline constexpr int kDefaultCodePage = 437;

// ---- Referential integrity in a child table's .VAL ------------------------------
// The u32 at kValIntegrityOffset points at a u16 count followed by that many
// fixed-size entries, one per reference the table holds to a parent table. A
// parent's own .VAL has the same pointer with a count of 0 followed by the list
// of its dependent tables (not needed to rebuild the references). Inside an
// entry (little-endian; names zero-terminated in fixed fields):
inline constexpr size_t kValIntegrityOffset = 0x0D;  // u32, 0 = no section
inline constexpr size_t kValFooterOffset = 0x09;     // u32: the footer ends every section
inline constexpr size_t kRefCountSize = 2;           // u16 before the first entry
inline constexpr size_t kRefEntrySize = 0x1E0;
inline constexpr size_t kRefName = 0x00;  // the reference's name
inline constexpr size_t kRefNameSize = 0x40;
inline constexpr size_t kRefParent = 0xD4;  // parent's file name ("A.db"); stale bytes follow
inline constexpr size_t kRefParentSize = 0x72;
inline constexpr size_t kRefUpdateRule = 0x19A;    // u32: 1 cascade, 0 prohibit
inline constexpr size_t kRefFieldCount = 0x19E;    // u16
inline constexpr size_t kRefChildFields = 0x1A0;   // u16 x 10: field numbers from 1
inline constexpr size_t kRefParentFields = 0x1C0;  // u16 x 10: field numbers from 1
inline constexpr size_t kRefMaxFields = 16;        // slots between the two lists
inline constexpr uint32_t kRefCascade = 1;

}  // namespace paradox
