// A new, empty database, Jet 4 (Access 2000, .mdb) or ACE (Access 2007,
// .accdb) as its name says, built in memory page by page (layout in
// SystemTables.h) and written out in one pass under a temporary
// name in the target's folder, then renamed into place once it is complete
// and on the disk: a process killed part-way leaves at most the temporary
// file (named ".NAME.new-PID-N"), never an incomplete database at the path.
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/CatalogWriter.h"
#include "jet/Format.h"
#include "jet/Writer.h"
#include "jet/catalog/SystemTables.h"
#include "jet/catalog/TableCreator.h"
#include "jet/index/IndexBuilder.h"
#include "jet/pages/Allocator.h"
#include "jet/pages/DataPageWriter.h"
#include "jet/pages/FileIo.h"
#include "jet/pages/Journal.h"
#include "jet/pages/Rc4.h"
#include "jet/records/RowEncoder.h"

namespace jet {

using namespace format;

namespace {

// An ACE database is made as Access 2007 makes one: version 2 with the
// first version of the General sort order, the oldest .accdb that every
// Access from 2007 on opens as it is, and whose text keys are those of Jet 4.
// Its header differs from Jet 4's only in the id, the version byte and a
// word every Access-made .accdb holds after the password.
constexpr uint32_t kHeaderAceWordOffset = 0x6A;
constexpr uint32_t kHeaderAceWord = 0x11A6;

constexpr uint16_t kCodePage = 1252;
constexpr uint32_t kEngineBuild = 0x0654;  // at 0x98, with "4.0" after it
constexpr uint32_t kEngineBuildOffset = 0x98;
constexpr uint32_t kEngineVersionOffset = 0x9C;
// Plain bytes at the start of the masked area, as every Jet 4 file has them.
constexpr uint8_t kMaskedPrefix[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                     0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                     0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
// The last 512 bytes of the header page: 256 two-byte entries, "01 01" then "00 01".
constexpr uint32_t kHeaderTableOffset = 0xE00;
constexpr int32_t kSystemFlags = int32_t(0x80000000u);
constexpr int32_t kContainerParent = 0x0F000000;
constexpr int32_t kTablesId = 0x0F000001, kDatabasesId = 0x0F000002, kRelationshipsId = 0x0F000003;
constexpr int32_t kMSysDbId = 0x10000000;
const TBytes kOwnerSid = {0x65, 0x89}, kAdminsSid = {0x64, 0x8B}, kCreatorSid = {0x65, 0x8E},
             kUsersSid = {0x65, 0x8B};

Page HeaderPage(double created, bool ace) {
    Page p(kPageSize, 0);
    PutU32LE(p, kHeaderMagicOffset, 0x100);
    std::memcpy(p.data() + kHeaderFormatIdOffset, ace ? kHeaderAceId : kHeaderJetId,
                kHeaderFormatIdLength);
    PutU32LE(p, kHeaderVersionOffset, ace ? kVersionAce2007 : kVersionJet4);
    std::memcpy(p.data() + kHeaderMaskedOffset, kMaskedPrefix, sizeof kMaskedPrefix);
    PutU16LE(p, kHeaderCodePageOffset, kCodePage);
    // An empty password is stored as the mask derived from the creation date.
    uint32_t mask = uint32_t(int32_t(std::floor(created)));
    for (uint32_t i = 0; i < kHeaderPasswordLength; i += 4)
        PutU32LE(p, kHeaderPasswordOffset + i, mask);
    if (ace) PutU32LE(p, kHeaderAceWordOffset, kHeaderAceWord);
    PutU16LE(p, kHeaderSortOrderOffset, kSortOrderGeneral);
    PutF64LE(p, kHeaderCreationDateOffset, created);
    Rc4Apply(kHeaderMaskKey, sizeof kHeaderMaskKey, p.data() + kHeaderMaskedOffset,
             kHeaderMaskedLength);
    PutU32LE(p, kEngineBuildOffset, kEngineBuild);
    std::memcpy(p.data() + kEngineVersionOffset, "4.0", 4);
    for (uint32_t at = kHeaderTableOffset; at < kPageSize; at += 2) p[at + 1] = 0x01;
    p[kHeaderTableOffset] = 0x01;
    return p;
}

// Index pages of the new file live in memory until it is written.
class MemoryIndexStore : public IndexStore {
  public:
    explicit MemoryIndexStore(std::vector<Page>& pages) : FPages(pages) {}
    std::shared_ptr<const Page> ReadPage(uint32_t page) override {
        return std::make_shared<Page>(FPages.at(page));
    }
    void WritePage(uint32_t page, const Page& bytes) override { FPages.at(page) = bytes; }
    uint32_t AllocatePage() override {
        throw Exception("new database: a system index outgrew its root page");
    }
    void FreePage(uint32_t) override {}
    std::string Where() const override { return "new database"; }

  private:
    std::vector<Page>& FPages;
};

struct RowSpec {
    std::map<std::string, Variant> Values;
};

void SetBit(std::vector<uint8_t>& mapRow, uint32_t page) {
    mapRow[kMapInlineBitmapOffset + page / 8] |= uint8_t(1u << (page % 8));
}

// Adds the rows to the table's data page and its index entries to `entries`.
void FillTable(SystemTable& t, const std::vector<RowSpec>& rows, uint32_t dataPage,
               std::vector<Page>& pages, std::vector<std::vector<IndexEntry>>& entries) {
    RowEncoder encoder(t.Def, std::string("new database: ") + t.Name);
    entries.assign(t.Def.RealIndexes.size(), {});
    pages[dataPage] = DataPageWriter::EmptyPage(t.Page);
    for (const RowSpec& r : rows) {
        std::vector<Variant> values(t.Def.Columns.size());
        for (size_t i = 0; i < values.size(); ++i) {
            auto it = r.Values.find(t.Def.Columns[i].Name);
            if (it != r.Values.end()) values[i] = it->second;
        }
        std::vector<EncodedField> fields;
        for (size_t i = 0; i < values.size(); ++i)
            fields.push_back(encoder.Convert(t.Def.Columns[i], values[i]));
        uint16_t number = 0;
        if (!DataPageWriter::AddRow(pages[dataPage], encoder.Assemble(fields), number))
            throw Exception("new database: system rows do not fit their page");
        for (size_t x = 0; x < t.Def.RealIndexes.size(); ++x) {
            std::vector<KeyColumn> cols;
            std::vector<Variant> parts;
            for (const IndexColumnDef& ic : t.Def.RealIndexes[x].Columns)
                for (size_t i = 0; i < values.size(); ++i)
                    if (t.Def.Columns[i].Number == ic.Number) {
                        cols.push_back(
                            {t.Def.Columns[i].Type, ic.Ascending, t.Def.Columns[i].SortVersion});
                        parts.push_back(values[i]);
                    }
            entries[x].push_back({EncodeIndexKey(cols, parts), dataPage, uint8_t(number), 0});
        }
    }
    t.Def.RowCount = uint32_t(rows.size());
}

std::vector<Page> BuildPages(bool aceFormat) {
    double now = CatalogWriter::Now();
    const uint32_t pageCount = aceFormat ? kNewAceDbPageCount : kNewDbPageCount;
    std::vector<Page> pages(pageCount, Page(kPageSize, 0));
    pages[0] = HeaderPage(now, aceFormat);
    std::vector<SystemTable> tables = SystemTableDefs(aceFormat);

    auto object = [&](int32_t id, int32_t parent, const char* name, int type, const TBytes& owner,
                      int32_t flags = kSystemFlags) {
        RowSpec r;
        r.Values = {
            {"Id", Variant::FromInteger(id)},           {"ParentId", Variant::FromInteger(parent)},
            {"Name", Variant::FromText(name)},          {"Type", Variant::FromInteger(type)},
            {"DateCreate", Variant::FromDateTime(now)}, {"DateUpdate", Variant::FromDateTime(now)},
            {"Flags", Variant::FromInteger(flags)}};
        if (!owner.empty()) r.Values["Owner"] = Variant::FromBytes(owner);
        return r;
    };
    std::vector<RowSpec> objects = {
        object(kTablesId, kContainerParent, "Tables", kObjectTypeContainer, kOwnerSid),
        object(kDatabasesId, kContainerParent, "Databases", kObjectTypeContainer, kOwnerSid),
        object(kRelationshipsId, kContainerParent, "Relationships", kObjectTypeContainer,
               kOwnerSid),
        object(kMSysDbId, kDatabasesId, "MSysDb", kObjectTypeDatabase, kAdminsSid)};
    for (const SystemTable& t : tables)
        objects.push_back(object(int32_t(t.Page), kTablesId, t.Name, kObjectTypeTable,
                                 t.Owned ? kOwnerSid : TBytes{}, int32_t(t.ObjectFlags)));

    auto ace = [](int32_t id, const TBytes& sid, int32_t acm, bool inheritable) {
        RowSpec r;
        r.Values = {{"ObjectId", Variant::FromInteger(id)},
                    {"SID", Variant::FromBytes(sid)},
                    {"ACM", Variant::FromInteger(acm)},
                    {"FInheritable", Variant::FromBoolean(inheritable)}};
        return r;
    };
    std::vector<RowSpec> aces = {ace(2, kAdminsSid, 393216, false),
                                 ace(3, kAdminsSid, 393216, false),
                                 ace(4, kAdminsSid, 393216, false),
                                 ace(5, kAdminsSid, 917504, false),
                                 ace(kTablesId, kCreatorSid, 983294, true),
                                 ace(kTablesId, kAdminsSid, 393217, false),
                                 ace(kRelationshipsId, kCreatorSid, 983294, true),
                                 ace(kRelationshipsId, kAdminsSid, 393217, false),
                                 ace(kDatabasesId, kAdminsSid, 393216, false),
                                 ace(kMSysDbId, kAdminsSid, 393230, false),
                                 ace(kMSysDbId, kUsersSid, 14, false),
                                 ace(4, kUsersSid, 20, false),
                                 ace(5, kUsersSid, 20, false),
                                 ace(2, kUsersSid, 20, false),
                                 ace(kTablesId, kUsersSid, 1048319, true),
                                 ace(kRelationshipsId, kUsersSid, 1048575, true)};
    // The tables that have no owner (the complex-column tables) give their
    // rights to the administrators and read rights to the users.
    for (const SystemTable& t : tables)
        if (!t.Owned) {
            aces.push_back(ace(int32_t(t.Page), kAdminsSid, 393216, false));
            aces.push_back(ace(int32_t(t.Page), kUsersSid, 20, false));
        }

    // Usage maps: all inline from page 0, one row per map on the map page
    // the table's definition points to.
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> maps;
    auto reserve = [&](uint32_t pointer) {
        std::vector<std::vector<uint8_t>>& rows = maps[PointerPage(pointer)];
        if (rows.size() <= PointerRow(pointer))
            rows.resize(PointerRow(pointer) + 1, Allocator::InlineMapRow(0));
    };
    for (const SystemTable& t : tables) {
        reserve(t.Def.OwnedMap);
        reserve(t.Def.FreeMap);
        for (const RealIndexDef& ix : t.Def.RealIndexes) reserve(ix.MapPointer);
        for (const ColumnDef& c : t.Def.Columns)
            if (c.LvOwnedMap != 0) {
                reserve(c.LvOwnedMap);
                reserve(c.LvFreeMap);
            }
    }
    auto mapRow = [&](uint32_t pointer) -> std::vector<uint8_t>& {
        return maps.at(PointerPage(pointer)).at(PointerRow(pointer));
    };
    std::vector<std::vector<IndexEntry>> entries;
    for (SystemTable& t : tables) {
        if (t.Page == 2 || t.Page == 3) {
            uint32_t data = t.Page == 2 ? kNewDbObjectsDataPage : kNewDbAcesDataPage;
            FillTable(t, t.Page == 2 ? objects : aces, data, pages, entries);
            SetBit(mapRow(t.Def.OwnedMap), data);
            SetBit(mapRow(t.Def.FreeMap), data);
        } else {
            entries.assign(t.Def.RealIndexes.size(), {});
        }
        for (size_t x = 0; x < t.Def.RealIndexes.size(); ++x) {
            RealIndexDef& ix = t.Def.RealIndexes[x];
            SetBit(mapRow(ix.MapPointer), ix.RootPage);
            MemoryIndexStore store(pages);
            IndexBuilder builder(store, t.Page, ix.IsUnique());
            uint32_t distinct = 0;
            std::sort(entries[x].begin(), entries[x].end(), EntryLess);
            for (size_t i = 0; i < entries[x].size(); ++i)
                if (i == 0 || CompareKeys(entries[x][i - 1].Key, entries[x][i].Key) != 0)
                    ++distinct;
            for (IndexEntry& e : entries[x]) builder.Add(e);
            builder.Finish(ix.RootPage);
            ix.UniqueEntryCount = distinct;
        }
        std::vector<Page> def = TableCreator::DefinitionPages(t.Def.Encode(), t.Page);
        if (def.size() != 1)
            throw Exception("new database: a system table definition outgrew its page");
        pages[t.Page] = def[0];
    }
    for (const auto& [page, rows] : maps) {
        pages.at(page) = DataPageWriter::EmptyPage(0);
        for (const auto& row : rows) {
            uint16_t number = 0;
            if (!DataPageWriter::AddRow(pages[page], row, number))
                throw Exception("new database: usage maps do not fit their page");
        }
    }
    // Global map: every page from the end of the file on is free.
    pages[kGlobalMapPage] = DataPageWriter::EmptyPage(kGlobalMapPage);
    std::vector<uint8_t> global = Allocator::InlineMapRow(0);
    for (uint32_t p = pageCount; p < (global.size() - kMapInlineBitmapOffset) * 8; ++p)
        SetBit(global, p);
    uint16_t number = 0;
    DataPageWriter::AddRow(pages[kGlobalMapPage], global, number);
    DataPageWriter::AddRow(pages[kGlobalMapPage], std::vector<uint8_t>(global.size(), 0), number);
    return pages;
}

// Moves the finished file to `path` unless something has appeared there
// meanwhile.
void MoveIntoPlace(const std::string& temp, const std::string& path) {
    if (FileIo::Current().RenameNoReplace(temp.c_str(), path.c_str()) == 0) return;
    throw Exception(path + ": cannot create the database (" + std::strerror(errno) + ")");
}

// Makes the rename itself durable.
void SyncFolder(const std::filesystem::path& folder) {
    FileIo& io = FileIo::Current();
    int fd = io.Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (io.Fsync(fd) != 0) {
    }
    io.Close(fd);
}

}  // namespace

void Writer::CreateDatabase(const std::string& path) {
    namespace fs = std::filesystem;
    // The name decides the format, as it does for Access: a file named .accdb
    // is an ACE database, any other a Jet 4 one.
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool ace = extension == ".accdb";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec)))
        throw Exception(path + ": cannot create the database (" + std::strerror(EEXIST) + ")");
    // A journal left by a database of this name that is gone belongs to no
    // new one and would stop every later open: creation stops first, saying so.
    Journal::RefuseOrphan(path);
    std::vector<Page> pages = BuildPages(ace);
    static std::atomic<unsigned> made{0};
    const fs::path target(path);
    std::string name = ".";
    name.append(target.filename().string())
        .append(".new-")
        .append(std::to_string(::getpid()))
        .append("-")
        .append(std::to_string(made++));
    const fs::path temp = target.parent_path() / name;
    try {
        {
            std::unique_ptr<PageFile> file = PageFile::Create(temp.string());
            for (const Page& p : pages) file->Append(p);
            file->Sync();
        }
        MoveIntoPlace(temp.string(), path);
    } catch (const Exception& e) {
        FileIo::Current().Unlink(temp.c_str());
        // Messages name the path asked for, not the temporary one.
        std::string message = e.what();
        for (size_t at; (at = message.find(temp.string())) != std::string::npos;)
            message.replace(at, temp.string().size(), path);
        throw Exception(message);
    } catch (...) {
        FileIo::Current().Unlink(temp.c_str());
        throw;
    }
    SyncFolder(target.parent_path());
}

}  // namespace jet
