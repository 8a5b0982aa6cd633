// The .MB file beside a table with blob fields, and the blob tail at the end
// of a blob field in a record.
//
// Field layout (declared size = leader + 10):
//   leader       the first bytes of the content (all of it when it fits)
//   u32 LE       .MB offset with the low byte replaced by a sub-allocation index
//   u32 LE       content length, 0 = null
//   u16 LE       modification number
//
// .MB blocks start at multiples of 4 KiB. A pointer whose low byte is 0xFF
// names a single-blob block:  u8 type 2, u16 size in 4 KiB chunks, u32 length,
// u16 modification number, content from +9. Any other low byte is an entry of a
// sub-allocated block (type 3): a table of 64 five-byte entries at +12,
// {u8 offset/16, u8 length/16 rounded up, u16 modification, u8 length%16}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "paradox/Crypt.h"
#include "paradox/FileReader.h"

namespace paradox {

struct BlobPointer {
    uint32_t Offset = 0;  // with the index byte
    uint32_t Length = 0;
    uint16_t ModNr = 0;

    static BlobPointer FromTail(const uint8_t* tail);  // the 10 bytes after the leader
};

class BlobFile {
  public:
    // Opens `path`; `cipher` deciphers it when the table is protected.
    BlobFile(const std::string& path, std::string display,
             std::optional<TTableCipher> cipher = std::nullopt);

    // The content the pointer names, checked against the file and the block.
    std::vector<uint8_t> Read(const BlobPointer& p) const;

  private:
    std::vector<uint8_t> ReadChunks(uint64_t offset, size_t size) const;

    FileReader FFile;
    std::optional<TTableCipher> FCipher;
};

}  // namespace paradox
