// The header of a Paradox table or index file (.DB, .PX, .Xnn, .Ynn, .XGn,
// .YGn): the fixed part, the file-version-5 extension where the file type has
// one, the field list, and for files that carry them the field names, field
// numbers, sort-order name and (composite indexes) the index name.
//
// Texts are kept as the raw bytes of the file's code page; callers decode them
// with CodePage (paradox/CodePage.h). Every offset is checked: a short or
// damaged header throws Exception naming the file and the offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/ByteView.h"

namespace paradox {

struct FieldInfo {
    uint8_t Type = 0;  // FieldTypeCode
    uint8_t Size = 0;  // declared size (decimals for BCD)
};

struct TableHeader {
    uint16_t RecordSize = 0;
    uint16_t HeaderSize = 0;
    uint8_t FileType = 0;
    uint8_t BlockSizeKiB = 0;
    uint32_t RecordCount = 0;
    uint16_t NextBlock = 0;
    uint16_t FileBlocks = 0;
    uint16_t FirstBlock = 0;
    uint16_t LastBlock = 0;
    uint8_t IndexField = 0;  // index files: the (first) index field's number in the table
    int16_t FieldCount = 0;
    int16_t KeyFieldCount = 0;
    uint32_t Encryption = 0;  // 0 = not encrypted; otherwise the password checksum
    uint8_t SortOrder = 0;
    uint8_t FileVersion = 0;
    uint32_t AutoIncrement = 0;
    uint8_t IndexFlags = 0;
    uint16_t CodePage = 0;      // 0 when the file stores none
    bool HasExtension = false;  // the version-5 extension (0x58..0x77) is present

    std::vector<FieldInfo> Fields;
    std::vector<std::string> FieldNames;  // raw bytes; empty for files without names
    std::vector<int16_t> FieldNumbers;    // may be empty (old versions)
    std::string StoredTableName;          // raw, often stale ("resttemp.DB")
    std::string SortOrderName;            // raw, "" when absent
    std::string IndexName;                // raw, .XGn/.YGn only

    size_t BlockSize() const { return size_t(BlockSizeKiB) * 1024; }
    bool IsDataFile() const { return FileType == 0 || FileType == 2; }
    bool IsKeyed() const { return FileType == 0; }
    bool IsEncrypted() const { return Encryption != 0; }

    // Parses the header from the first bytes of a file (at least the header
    // size, fewer only if the file is shorter). `what` names the file in messages.
    static TableHeader Parse(const ByteView& bytes);

    // The number of bytes of the file to read so that Parse sees the whole
    // header: the header size stored at 0x02 (from the first 4 bytes).
    static size_t StoredHeaderSize(const ByteView& first4);
};

// True when a file of this type carries field names (data files, .Xnn, .XGn).
bool FileTypeHasFieldNames(uint8_t fileType);

}  // namespace paradox
