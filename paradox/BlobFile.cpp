/*
 * Fetches a blob's content from the .MB file, given the pointer decoded from the tail of a
 * record's field. Read splits the pointer into block and index, loads the block's first 4 KiB
 * through ReadChunks, and lets the index choose between a block holding one blob and an entry in a
 * shared block. The length stored in the .MB file must agree with the pointer's before bytes are
 * copied out; a mismatch throws.
 */
#include "paradox/BlobFile.h"

#include <algorithm>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "paradox/Format.h"

namespace paradox {

BlobPointer BlobPointer::FromTail(const uint8_t* t) {
    ByteView v(t, kBlobTailSize, "blob pointer");
    BlobPointer p;
    p.Offset = v.U32LE(kBlobTailOffset);
    p.Length = v.U32LE(kBlobTailLength);
    p.ModNr = v.U16LE(kBlobTailModNr);
    return p;
}

BlobFile::BlobFile(const std::string& path, std::string display, std::optional<TTableCipher> cipher)
    : FFile(path, std::move(display)), FCipher(cipher) {}

// The offset must lie below the file size, or the unsigned subtraction wraps, and be a multiple of
// 256, since cipher chunks are deciphered whole. The result is shorter than `size` near the end of
// the file.
std::vector<uint8_t> BlobFile::ReadChunks(uint64_t offset, size_t size) const {
    // Some writers leave the last block short in the file; read what is there
    // and pad with zeros (the content must still lie in the part that exists).
    const size_t have = static_cast<size_t>(std::min<uint64_t>(size, FFile.Size() - offset));
    std::vector<uint8_t> buf = FFile.ReadAt(offset, have);
    if (FCipher) {
        // The cipher takes whole 256-byte chunks, so 300 bytes are padded to 512 for it and cut
        // back afterwards.
        buf.resize((have + kCryptChunk - 1) / kCryptChunk * kCryptChunk, 0);
        FCipher->DecryptBlobFile(buf.data(), buf.size());
        buf.resize(have);
    }
    return buf;
}

std::vector<uint8_t> BlobFile::Read(const BlobPointer& p) const {
    const std::string& name = FFile.Display();
    // Offset 0x3005 means entry 5 of the block at 0x3000.
    const uint32_t index = p.Offset & kBlobIndexMask;
    const uint64_t block = p.Offset & ~kBlobIndexMask;
    auto fail = [&](const std::string& msg) -> Exception {
        return Exception(name + ": blob at " + Hex(p.Offset) + " (" + std::to_string(p.Length) +
                         " bytes): " + msg);
    };
    if (block == 0 || block % kMbChunkSize != 0)
        throw fail("the pointer does not name a blob block");
    if (block >= FFile.Size())
        throw fail("the block lies outside the file (" + std::to_string(FFile.Size()) + " bytes)");

    std::vector<uint8_t> first = ReadChunks(block, kMbChunkSize);
    ByteView head(first, name);
    const uint8_t type = head.U8(kMbBlockType);

    if (index == kBlobIndexSingle) {
        if (type != kMbSingle) throw fail("block type " + std::to_string(type) + ", expected 2");
        const uint64_t chunks = head.U16LE(kMbBlockChunks);
        const uint32_t length = head.U32LE(kMbSingleLength);
        if (length != p.Length) throw fail("the block holds " + std::to_string(length) + " bytes");
        const uint64_t blockSize = chunks * kMbChunkSize;
        if (blockSize == 0 || kMbSingleData + uint64_t(length) > blockSize)
            throw fail("the content does not fit its block of " + std::to_string(chunks) +
                       " chunks");
        if (kMbSingleData + uint64_t(length) > FFile.Size() - block)
            throw fail("the content runs past the end of the file");
        // Only the part holding the content, in whole cipher chunks.
        const size_t need = (kMbSingleData + length + kCryptChunk - 1) / kCryptChunk * kCryptChunk;
        // A 5000-byte blob ends at 5009, rounded up to 5120, so it needs a second read; one within
        // the first 4 KiB reuses the bytes already loaded.
        std::vector<uint8_t> all =
            need <= first.size() ? std::move(first) : ReadChunks(block, need);
        return std::vector<uint8_t>(all.begin() + kMbSingleData,
                                    all.begin() + kMbSingleData + length);
    }

    if (type != kMbSuballocated) throw fail("block type " + std::to_string(type) + ", expected 3");
    if (index >= kMbSubEntries)
        throw fail("sub-allocation index " + std::to_string(index) + " out of range");
    const size_t e = kMbSubTable + index * kMbSubEntrySize;
    const size_t dataOffset = size_t(head.U8(e + kMbSubDataOffset)) * kMbSubUnit;
    const size_t len16 = head.U8(e + kMbSubLength16);
    const size_t lenMod = head.U8(e + kMbSubLengthMod);
    if (dataOffset == 0) throw fail("the sub-allocation entry is unused");
    // The first byte counts 16-byte units rounded up, the second the bytes used in the last one: 3
    // and 5 give 2 * 16 + 5 = 37, 3 and 0 give 48.
    const size_t length =
        lenMod == 0 ? len16 * kMbSubUnit : (len16 - (len16 ? 1 : 0)) * kMbSubUnit + lenMod;
    if (length != p.Length)
        throw fail("the sub-allocation entry holds " + std::to_string(length) + " bytes");
    if (!head.Fits(dataOffset, length)) throw fail("the content runs past its block");
    return std::vector<uint8_t>(first.begin() + dataOffset, first.begin() + dataOffset + length);
}

}  // namespace paradox
