#include "paradox/Table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "db/Exception.h"
#include "paradox/FieldCodec.h"
#include "paradox/Format.h"
#include "paradox/IndexFiles.h"
#include "paradox/ValFile.h"

namespace paradox {

namespace {

constexpr size_t kWindowBytes = 1 << 20;        // sequential read-ahead
constexpr size_t kSmallWindowBytes = 64 << 10;  // after a jump in the chain
constexpr double kMaxTimestampMs = 1e16;        // ~300,000 years either way

// A table is named by its file's base name; the stored name is often stale.
std::string BaseName(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

}  // namespace

Table::~Table() = default;

[[noreturn]] void Table::Fail(const std::string& what) const {
    throw Exception("Table " + FName + ": " + what);
}

std::string Table::Where() const {
    return "record " + std::to_string(FCursor.RecordNo + 1) + " (block " +
           std::to_string(FCursor.Block) + ")";
}

std::unique_ptr<Table> Table::Open(const std::string& path, const TableOptions& options) {
    std::unique_ptr<Table> t(new Table());
    t->FPath = path;
    t->FName = BaseName(path);
    t->FOptions = options;
    t->FFile = std::make_unique<FileReader>(path, "Table " + t->FName);
    t->ReadHeader();
    t->ChooseCodePage();
    const bool hasBlobs = t->LayOutFields();
    t->CheckKeyAndChain();
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    t->ReadCompanions(folder);
    if (t->FHeader.IsEncrypted())
        t->FCipher = TTableCipher::Unlock(t->FName, t->FHeader.Encryption, options.Password,
                                          options.Passwords);
    t->CountBlocks();
    if (hasBlobs) {
        t->OpenBlobFile(folder);
    } else {
        t->First();
    }
    return t;
}

// The header: its size is stored in its first four bytes.
void Table::ReadHeader() {
    const FileReader& f = *FFile;
    const size_t probe = static_cast<size_t>(std::min<uint64_t>(f.Size(), kHdrBaseSize));
    std::vector<uint8_t> first = f.ReadAt(0, probe);
    size_t headerSize = probe >= 4 ? TableHeader::StoredHeaderSize(ByteView(first, "")) : 0;
    size_t want = static_cast<size_t>(
        std::min<uint64_t>(f.Size(), std::max<size_t>(headerSize, kHdrBaseSize)));
    std::vector<uint8_t> head = f.ReadAt(0, want);
    FHeader = TableHeader::Parse(ByteView(head, "Table " + FName));
    if (!FHeader.IsDataFile())
        Fail("the file is a Paradox index file (type " + std::to_string(FHeader.FileType) +
             "), not a table");
}

// Text: the stored code page, or what the sort order implies, or the caller's default.
void Table::ChooseCodePage() {
    int cp = FHeader.CodePage;
    if (cp == 0) cp = CodePage::FromSortOrderName(FHeader.SortOrderName);
    if (cp == 0) cp = FOptions.CodePage ? FOptions.CodePage : kDefaultCodePage;
    try {
        FCodePage = std::make_unique<CodePage>(cp);
    } catch (const Exception& e) {
        Fail(e.what());
    }
}

// Field layout; the stored record size must be exactly the fields' total.
bool Table::LayOutFields() {
    const TableHeader& h = FHeader;
    size_t offset = 0;
    bool hasBlobs = false;
    for (size_t i = 0; i < h.Fields.size(); ++i) {
        const FieldInfo& fi = h.Fields[i];
        const size_t size = StoredFieldSize(fi.Type, fi.Size);
        std::string name = FCodePage->Decode(h.FieldNames[i]);
        if (size == 0)
            Fail("field " + std::to_string(i + 1) + " (" + name + ") has type code " +
                 Hex(fi.Type) + " and size " + std::to_string(fi.Size) +
                 ", which this reader does not know");
        unsigned scale = fi.Type == kFtBcd ? fi.Size : 0;
        if (fi.Type == kFtBcd && scale > kBcdMaxScale)
            Fail("BCD field " + name + " declares " + std::to_string(scale) + " decimals");
        FLayout.push_back({offset, size, fi.Type, scale});
        offset += size;
        hasBlobs = hasBlobs || IsBlobCode(fi.Type);
        TFieldDef d;
        d.Name = std::move(name);
        d.DataType = FieldTypeFor(fi.Type, FOptions.EnableBcd);
        d.Size = (fi.Type == kFtAlpha || fi.Type == kFtBytes) ? fi.Size
                 : fi.Type == kFtBcd                          ? fi.Size
                 : IsBlobCode(fi.Type)                        ? fi.Size - int(kBlobTailSize)
                                                              : 0;
        FFieldDefs.push_back(std::move(d));
    }
    if (offset != h.RecordSize)
        Fail("the header's record size " + std::to_string(h.RecordSize) +
             " does not match its fields (" + std::to_string(offset) + " bytes)");
    return hasBlobs;
}

// The primary key: only a keyed table has one, and blob fields cannot be in
// it. The chain decides what the table holds, but a table with no chain at
// all whose header counts records has lost its first block number.
void Table::CheckKeyAndChain() const {
    const TableHeader& h = FHeader;
    if (!h.IsKeyed() && h.KeyFieldCount != 0)
        Fail("the header of an unkeyed table (file type " + std::to_string(h.FileType) +
             ") declares " + std::to_string(h.KeyFieldCount) + " key fields at " +
             Hex(kHdrKeyFieldCount));
    for (size_t i = 0; i < size_t(h.KeyFieldCount); ++i)
        if (IsBlobCode(h.Fields[i].Type))
            Fail("key field count " + std::to_string(h.KeyFieldCount) + " at " +
                 Hex(kHdrKeyFieldCount) + " takes in blob field " + FFieldDefs[i].Name +
                 ", which cannot be part of the primary key");
    if (h.FirstBlock == 0 && h.RecordCount != 0)
        Fail("the header names no first block at " + Hex(kHdrFirstBlock) + " but counts " +
             std::to_string(h.RecordCount) + " records");
}

// Required fields come from the validity checks beside the table; the
// primary key from the header, secondary indexes from their files.
void Table::ReadCompanions(const std::string& folder) {
    FValidity =
        ReadValidity(folder, FName, FHeader.Fields, *FCodePage, FOptions.EnableBcd, FWarnings);
    for (size_t i = 0; i < FValidity.size() && i < FFieldDefs.size(); ++i)
        if (FValidity[i].Required) FFieldDefs[i].Attributes.insert(faRequired);
    const CodePage& text = *FCodePage;
    FIndexDefs = ReadIndexDefs(
        folder, FName, FHeader, [&text](const std::string& raw) { return text.Decode(raw); },
        FWarnings);
}

// Paradox may leave the last block short in the file; its records must still be there.
void Table::CountBlocks() {
    const TableHeader& h = FHeader;
    if (FFile->Size() > h.HeaderSize)
        FBlockCount = static_cast<uint32_t>(std::min<uint64_t>(
            (FFile->Size() - h.HeaderSize + h.BlockSize() - 1) / h.BlockSize(), 0xFFFF));
}

// Without a readable .MB a table's blob contents are gone, which matters
// only when it has records. Stands on the first record.
void Table::OpenBlobFile(const std::string& folder) {
    const std::string prefix = "Table " + FName + ": ";
    std::string mbFault;
    const std::string mb = FindFileIgnoringCase(folder, FName + ".MB");
    if (mb.empty()) mbFault = prefix + "its blob file " + FName + ".MB is missing";
    try {
        if (!mb.empty()) FBlobs = std::make_unique<BlobFile>(mb, prefix + FName + ".MB", FCipher);
    } catch (const Exception& e) {
        mbFault = e.what();
    }
    First();
    if (!mbFault.empty() && !Eof()) throw Exception(mbFault);
    // One that is there but cannot be read (a folder, a pipe) is worth a word even then.
    if (!mbFault.empty() && !mb.empty())
        FWarnings.push_back("blob file not read: " + mbFault + "; the table has no records");
}

const uint8_t* Table::LoadBlock(Window& w, uint32_t block) const {
    const size_t bs = FHeader.BlockSize();
    if (block >= w.First && block < w.First + w.Blocks)
        return w.Data.data() + size_t(block - w.First) * bs;
    // Long reads while the chain runs forward through the file; short ones after a jump.
    const bool sequential = w.Blocks != 0 && block == w.First + w.Blocks;
    uint32_t n = static_cast<uint32_t>(
        std::max<size_t>(1, (sequential ? kWindowBytes : kSmallWindowBytes) / bs));
    n = std::min<uint32_t>(n, FBlockCount - block + 1);
    w.Data.resize(size_t(n) * bs);
    w.Blocks = 0;
    const uint64_t start = FHeader.HeaderSize + uint64_t(block - 1) * bs;
    const size_t have =
        static_cast<size_t>(std::min<uint64_t>(w.Data.size(), FFile->Size() - start));
    FFile->ReadAt(start, w.Data.data(), have);
    std::fill(w.Data.begin() + std::ptrdiff_t(have), w.Data.end(), 0);  // a short last block
    if (FCipher)
        for (uint32_t i = 0; i < n; ++i)
            FCipher->DecryptDataBlock(w.Data.data() + size_t(i) * bs, bs, block + i);
    w.First = block;
    w.Blocks = n;
    return w.Data.data();
}

void Table::EnterChain(Cursor& c, Window& w, uint32_t block) const {
    const size_t bs = FHeader.BlockSize();
    c.Record = nullptr;
    while (block != 0) {
        if (block > FBlockCount)
            Fail("block " + std::to_string(block) + " of the chain lies outside the file (" +
                 std::to_string(FBlockCount) + " blocks)");
        if (c.Visited[block]) Fail("the block chain loops back to block " + std::to_string(block));
        c.Visited[block] = true;
        const uint8_t* data = LoadBlock(w, block);
        ByteView bh(data, kBlockHeaderSize, "Table " + FName + ": block " + std::to_string(block));
        const int add = bh.I16LE(kBlockAddDataSize);
        const uint32_t next = bh.U16LE(kBlockNext);
        // Blocks are linked both ways. A back link that disagrees with the way
        // the chain came means the blocks are not where the header puts them
        // (a wrong header or block size) or a link was damaged: the bytes read
        // as records would be something else.
        const uint32_t prev = bh.U16LE(kBlockPrev);
        if (prev != c.Block)
            Fail("block " + std::to_string(block) + " links back to block " + std::to_string(prev) +
                 ", but the chain reaches it " +
                 (c.Block ? "from block " + std::to_string(c.Block) : "first") +
                 "; the header or the block links are damaged");
        c.Block = block;
        if (add >= 0) {
            const size_t rs = FHeader.RecordSize;
            const size_t count = size_t(add) / rs + 1;
            const uint64_t start = FHeader.HeaderSize + uint64_t(block - 1) * bs;
            const uint64_t avail = std::min<uint64_t>(bs, FFile->Size() - start);
            if (size_t(add) % rs != 0 || kBlockHeaderSize + count * rs > avail)
                Fail("block " + std::to_string(block) + " claims " + std::to_string(add) +
                     " bytes of records beyond the first, which do not fit " + std::to_string(rs) +
                     "-byte records in the block's " + std::to_string(avail) + " bytes");
            c.RecordsInBlock = static_cast<uint32_t>(count);
            c.IndexInBlock = 0;
            c.Record = data + kBlockHeaderSize;
            return;
        }
        block = next;  // an empty block: go on along the chain
    }
}

void Table::Start(Cursor& c, Window& w) const {
    c.Visited.assign(size_t(FBlockCount) + 1, false);
    c.RecordNo = 0;
    c.Block = 0;
    EnterChain(c, w, FHeader.FirstBlock);
}

void Table::Advance(Cursor& c, Window& w) const {
    if (!c.Record) return;
    ++c.RecordNo;
    if (++c.IndexInBlock < c.RecordsInBlock) {
        c.Record += FHeader.RecordSize;
        return;
    }
    const uint8_t* data = LoadBlock(w, c.Block);  // still in the window
    EnterChain(c, w, ByteView(data, kBlockHeaderSize, FName).U16LE(kBlockNext));
}

void Table::First() {
    Start(FCursor, FWindow);
    if (Eof()) CheckRecordCount();
}

void Table::Next() {
    if (Eof()) return;
    Advance(FCursor, FWindow);
    if (Eof()) CheckRecordCount();
}

void Table::CheckRecordCount() {
    // The chain decides what is read, but a header that counts other records
    // than the chain held means blocks were lost from the chain (or records
    // added to it by a program that died before it counted them): the
    // records read are sound, the user should still hear of the difference.
    const uint64_t read = FCursor.RecordNo;
    if (FCountChecked || read == FHeader.RecordCount) return;
    FCountChecked = true;
    FWarnings.push_back("the header of " + FName + ".DB counts " +
                        std::to_string(FHeader.RecordCount) +
                        " records, but its block chain held " + std::to_string(read) +
                        (read < FHeader.RecordCount ? "; the records missing from the chain were "
                                                      "not read (the table may be damaged)"
                                                    : ""));
}

uint64_t Table::CountRecords() const {
    // A cursor and window of its own, so the caller's position stays untouched.
    Cursor c;
    Window w;
    uint64_t total = 0;
    for (Start(c, w); c.Record; c.IndexInBlock = c.RecordsInBlock - 1, Advance(c, w))
        total += c.RecordsInBlock;
    return total;
}

void Table::FieldFail(int field) const {
    if (!FCursor.Record) Fail("no current record (end of data)");
    Fail("field index " + std::to_string(field) + " out of range");
}

bool Table::IsNullAt(const Layout& l, const uint8_t* p) {
    switch (l.Code) {
        case kFtAlpha:
            return p[0] == 0;
        case kFtBcd:
            return IsNullBcd(p);
        case kFtMemo:
        case kFtBinary:
        case kFtFmtMemo:
        case kFtOle:
        case kFtGraphic:
            return BlobPointer::FromTail(p + l.Size - kBlobTailSize).Length == 0;
        default:
            return IsNullBytes(p, l.Size);
    }
}

bool Table::IsNull(int field) const {
    const Layout* l;
    const uint8_t* p = Field(field, l);
    return IsNullAt(*l, p);
}

bool Table::TextInto(int field, std::string& out) const {
    const Layout* l;
    const uint8_t* p = Field(field, l);
    if (l->Code == kFtAlpha) {
        size_t n = 0;
        while (n < l->Size && p[n] != 0) ++n;
        if (n == 0) return false;
        FCodePage->DecodeInto(p, n, out);
        return true;
    }
    if (IsNull(field)) return false;
    std::vector<uint8_t> b = Bytes(field);
    FCodePage->DecodeInto(b.data(), b.size(), out);
    return true;
}

std::vector<uint8_t> Table::Bytes(int field) const {
    const Layout* l;
    const uint8_t* p = Field(field, l);
    if (!IsBlobCode(l->Code)) {
        if (IsNull(field)) return {};
        return std::vector<uint8_t>(p, p + l->Size);
    }
    const size_t leader = l->Size - kBlobTailSize;
    const BlobPointer ptr = BlobPointer::FromTail(p + leader);
    if (ptr.Length == 0) return {};
    // The leader holds a copy of the first bytes, so a short content is all there.
    if (ptr.Length <= leader) return std::vector<uint8_t>(p, p + ptr.Length);
    if (!FBlobs) Fail("blob field without a blob file at " + Where());
    try {
        return FBlobs->Read(ptr);
    } catch (const Exception& e) {
        throw Exception(std::string(e.what()) + ", field " + FFieldDefs[size_t(field)].Name +
                        " at " + Where());
    }
}

Variant Table::Value(int field) const {
    const Layout* l;
    const uint8_t* p = Field(field, l);
    if (IsNullAt(*l, p)) return Variant();
    switch (l->Code) {
        case kFtAlpha: {
            const void* nul = std::memchr(p, 0, l->Size);
            const size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : l->Size;
            std::string s;
            FCodePage->DecodeInto(p, n, s);
            return Variant::FromText(std::move(s));
        }
        case kFtMemo: {
            std::string s;
            TextInto(field, s);
            return Variant::FromText(std::move(s));
        }
        case kFtShort:
            return Variant::FromInteger(DecodeShort(p));
        case kFtLong:
        case kFtAutoInc:
            return Variant::FromInteger(DecodeLong(p));
        case kFtMoney:
        case kFtNumber:
            return Variant::FromDouble(DecodeDouble(p));
        case kFtLogical:
            return Variant::FromBoolean((p[0] & 0x7F) != 0);
        case kFtDate:
            return Variant::FromDateTime(DateFromDays(DecodeLong(p)));
        case kFtTime:
            return Variant::FromDateTime(TimeFromMs(DecodeLong(p)));
        case kFtTimestamp: {
            const double ms = DecodeDouble(p);
            if (!std::isfinite(ms) || std::fabs(ms) > kMaxTimestampMs)
                Fail("timestamp field " + FFieldDefs[size_t(field)].Name + " holds " +
                     "an impossible value at " + Where());
            return Variant::FromDateTime(TimestampFromMs(ms));
        }
        case kFtBcd: {
            std::string text = DecodeBcd(p, p[0] & kBcdScaleMask);
            if (FOptions.EnableBcd) return Variant::FromText(std::move(text));
            double d = 0;
            std::from_chars(text.data(), text.data() + text.size(), d);  // locale-independent
            return Variant::FromDouble(d);
        }
        default:
            return Variant::FromBytes(Bytes(field));
    }
}

}  // namespace paradox
