/*
 * Decodes the start of a Paradox table or index file into a TableHeader, in one forward pass.
 * StoredHeaderSize lets a caller learn from four bytes how much to hand over; Parse then copies
 * the fixed fields, rejects counts and sizes that later steps could not work with, and moves a
 * running offset through the variable parts. Where each part starts depends on the file type, the
 * version and the length of what came before, so the steps must keep their order. A fault throws
 * through Fail, and no partly filled header is returned.
 */
#include "paradox/TableHeader.h"

#include <algorithm>

#include "db/Exception.h"
#include "paradox/Format.h"

namespace paradox {

namespace {

[[noreturn]] void Fail(const ByteView& b, const std::string& msg) {
    throw Exception(b.What() + ": header: " + msg);
}

// A zero-terminated string starting at `pos`, which must end before `limit`.
std::string ReadZString(const ByteView& b, size_t& pos, size_t limit, const char* what) {
    // Kept for the message, because pos moves on with the scan.
    size_t start = pos;
    while (true) {
        // Tested before the byte is read, so a string without its zero is reported instead of
        // running on into data after the header.
        if (pos >= limit)
            Fail(b, std::string(what) + " at " + Hex(start) + " runs past the header end " +
                        Hex(limit));
        if (b.U8(pos) == 0) break;
        ++pos;
    }
    std::string s(reinterpret_cast<const char*>(b.data()) + start, pos - start);
    // Steps over the zero, leaving the caller's pos on the next item; an empty string still takes
    // one byte.
    ++pos;
    return s;
}

// The version alone does not settle it: in a file type without field names, the field descriptions
// follow the base part directly.
bool VersionHasExtension(uint8_t fileType, uint8_t version) {
    return version >= kVersion40First && FileTypeHasFieldNames(fileType);
}

}  // namespace

// Parse relies on this answer three times: for the extension, for the per-field pointers, and for
// whether anything follows the stored table name.
bool FileTypeHasFieldNames(uint8_t t) {
    return t == kFileKeyedDb || t == kFileUnkeyedDb || t == kFileSecondaryX ||
           t == kFileSecondaryXInc || t == kFileCompositeX || t == kFileCompositeXInc;
}

size_t TableHeader::StoredHeaderSize(const ByteView& first4) {
    return first4.U16LE(kHdrHeaderSize);
}

TableHeader TableHeader::Parse(const ByteView& b) {
    // Comes before the fixed fields are read, so a tiny file gets a message about its length.
    if (b.size() < kHdrBaseSize)
        Fail(b, "the file is " + std::to_string(b.size()) +
                    " bytes long, too short for a Paradox header");
    TableHeader h;
    h.RecordSize = b.U16LE(kHdrRecordSize);
    h.HeaderSize = b.U16LE(kHdrHeaderSize);
    h.FileType = b.U8(kHdrFileType);
    h.BlockSizeKiB = b.U8(kHdrBlockSizeKiB);
    h.RecordCount = b.U32LE(kHdrRecordCount);
    h.NextBlock = b.U16LE(kHdrNextBlock);
    h.FileBlocks = b.U16LE(kHdrFileBlocks);
    h.FirstBlock = b.U16LE(kHdrFirstBlock);
    h.LastBlock = b.U16LE(kHdrLastBlock);
    h.IndexField = b.U8(kHdrIndexField);
    // Read as signed: a stored 0xFFFF becomes -1 and fails the test for a positive count, instead
    // of asking for 65535 fields.
    h.FieldCount = b.I16LE(kHdrFieldCount);
    h.KeyFieldCount = b.I16LE(kHdrKeyFieldCount);
    h.SortOrder = b.U8(kHdrSortOrder);
    h.FileVersion = b.U8(kHdrFileVersion);
    h.AutoIncrement = b.U32LE(kHdrAutoIncrement);
    h.IndexFlags = b.U8(kHdrIndexFlags);

    if (h.FileType > kFileCompositeXInc)
        Fail(b, "unknown file type " + std::to_string(h.FileType) + " at " + Hex(kHdrFileType));
    if (h.FileVersion < kVersionMin || h.FileVersion > kVersionMax)
        Fail(b, "unknown file version " + std::to_string(h.FileVersion) + " at " +
                    Hex(kHdrFileVersion));
    if (h.BlockSizeKiB < 1 || h.BlockSizeKiB > kBlockSizeMaxKiB)
        Fail(b, "block size " + std::to_string(h.BlockSizeKiB) + " KiB at " +
                    Hex(kHdrBlockSizeKiB) + " is not between 1 and 32");
    if (h.RecordSize == 0) Fail(b, "record size 0 at " + Hex(kHdrRecordSize));
    if (h.FieldCount <= 0)
        Fail(b, "field count " + std::to_string(h.FieldCount) + " at " + Hex(kHdrFieldCount));
    if (h.KeyFieldCount < 0 || h.KeyFieldCount > h.FieldCount)
        Fail(b, "key field count " + std::to_string(h.KeyFieldCount) + " at " +
                    Hex(kHdrKeyFieldCount) + " is outside 0.." + std::to_string(h.FieldCount));
    // A data block must have room for its own header and at least one record. Index files are not
    // held to this.
    if (h.IsDataFile() && h.RecordSize + kBlockHeaderSize > h.BlockSize())
        Fail(b, "record size " + std::to_string(h.RecordSize) + " does not fit a " +
                    std::to_string(h.BlockSizeKiB) + " KiB block");
    // Everything below must lie inside the stored header.
    const size_t limit = std::min<size_t>(h.HeaderSize, b.size());
    // Once this test and the next have passed, limit equals HeaderSize; bytes of b after the
    // stored header are never taken for part of it.
    if (h.HeaderSize < kHdrBaseSize)
        Fail(b, "header size " + std::to_string(h.HeaderSize) + " at " + Hex(kHdrHeaderSize) +
                    " is smaller than the fixed header");
    if (b.size() < h.HeaderSize)
        Fail(b, "header size " + std::to_string(h.HeaderSize) + " is beyond the end of the file (" +
                    std::to_string(b.size()) + " bytes)");

    uint32_t enc = b.U32LE(kHdrEncryption3);
    h.HasExtension = VersionHasExtension(h.FileType, h.FileVersion);
    size_t pos = kHdrBaseSize;
    if (h.HasExtension) {
        if (limit < kHdrExtendedSize) Fail(b, "header too short for its version-5 extension");
        // The marker in the older slot means that the value is kept in the extension instead.
        if (enc == kEncryptionMovedMarker) enc = b.U32LE(kHdrEncryption4);
        h.CodePage = b.U16LE(kHdrCodePage);
        pos = kHdrExtendedSize;
    } else if (enc == kEncryptionMovedMarker) {
        // With no extension there is no second slot to follow, so the marker must not be kept as a
        // checksum; the file counts as not encrypted.
        enc = 0;
    }
    h.Encryption = enc;

    const size_t n = static_cast<size_t>(h.FieldCount);
    // Covers the descriptions and the single pointer after them, before the vector is sized and
    // filled.
    if (pos + n * kFieldInfoSize + kPointerSize > limit)
        Fail(b, std::to_string(n) + " field descriptions at " + Hex(pos) +
                    " run past the header end " + Hex(limit));
    h.Fields.resize(n);
    for (size_t i = 0; i < n; ++i) {
        h.Fields[i].Type = b.U8(pos + i * kFieldInfoSize);
        h.Fields[i].Size = b.U8(pos + i * kFieldInfoSize + 1);
    }
    pos += n * kFieldInfoSize + kPointerSize;

    const bool names = FileTypeHasFieldNames(h.FileType);
    // One pointer per field is stepped over unread. The check on the table name below also catches
    // a header that ends within them.
    if (names) pos += n * kPointerSize;
    // The name has a fixed slot whose width depends on the version; the wrong width would shift
    // every field name after it.
    const size_t nameSize = h.FileVersion >= kVersion70 ? kTableNameSizeV12 : kTableNameSize;
    if (pos + nameSize > limit)
        Fail(b, "stored table name at " + Hex(pos) + " runs past the header end " + Hex(limit));
    {
        const char* p = reinterpret_cast<const char*>(b.Ptr(pos, nameSize));
        // The name ends at its first zero or fills the slot. Either way pos moves on by the whole
        // slot, not by the length found.
        size_t len = 0;
        while (len < nameSize && p[len] != 0) ++len;
        h.StoredTableName.assign(p, len);
    }
    pos += nameSize;
    if (!names) return h;

    h.FieldNames.reserve(n);
    // The names are packed one after the other, so each starts where ReadZString left pos.
    for (size_t i = 0; i < n; ++i) h.FieldNames.push_back(ReadZString(b, pos, limit, "field name"));
    // Old versions end here; newer ones go on with field numbers and the sort-order name.
    if (pos + n * kFieldNumberSize <= limit && h.FileVersion > kVersion35) {
        h.FieldNumbers.resize(n);
        for (size_t i = 0; i < n; ++i) h.FieldNumbers[i] = b.I16LE(pos + i * kFieldNumberSize);
        pos += n * kFieldNumberSize;
        // A zero byte here is an empty name: it is stepped over so that pos reaches whatever
        // follows.
        if (pos < limit && b.U8(pos) != 0)
            h.SortOrderName = ReadZString(b, pos, limit, "sort order name");
        else if (pos < limit)
            ++pos;
        if (h.FileType == kFileCompositeX || h.FileType == kFileCompositeXInc ||
            h.FileType == kFileCompositeY) {
            // The name is optional: a header that ends here, or a zero byte, leaves IndexName
            // empty.
            if (pos < limit && b.U8(pos) != 0)
                h.IndexName = ReadZString(b, pos, limit, "index name");
        }
    }
    return h;
}

}  // namespace paradox
