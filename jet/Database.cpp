#include "jet/Database.h"

#include <algorithm>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/UsageMap.h"
#include "jet/text/Messages.h"

namespace jet {

namespace {

// Runs `read` with the file's page reads logged and returns the pages it
// read, sorted and each once: what a cached result must watch for writes.
template <class Read>
std::vector<uint32_t> PagesReadBy(PageFile& file, Read&& read) {
    std::vector<uint32_t> pages;
    file.LogReads(&pages);
    try {
        read();
    } catch (...) {
        file.LogReads(nullptr);
        throw;
    }
    file.LogReads(nullptr);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

}  // namespace

Database::Database(const std::string& path, PageFile::Mode mode)
    : FFile(std::make_unique<PageFile>(path, mode)),
      FSystemIndexPages(std::make_unique<KeptIndexPages>(*FFile)),
      FHeader(Header::Open(*FFile)) {
    ReadCatalog();
}

void Database::ReloadCatalog() {
    if (!CatalogChanged()) return;
    ReadCatalog();
}

void Database::ReadCatalog() {
    // The pages the catalog is read from are remembered, so that reloading
    // it after a statement that left them alone (an index, rows) costs
    // nothing: reading it again grows with the number of tables. MSysObjects'
    // owned-pages map may list many pages that no longer hold its rows (a
    // rerun's file lists thousands); those are kept apart, as a write to
    // them (a dropped table's pages freed) leaves the catalog as it was.
    std::vector<uint32_t> pages;
    const uint64_t writes = FFile->Writes();
    FCatalogPages.clear();
    FCatalogSkipped.clear();
    ++FCatalogReads;
    std::vector<uint32_t> listed;
    const std::vector<uint32_t> structure = CatalogStructure(&listed);
    FFile->LogReads(&pages);
    try {
        FCatalog = Catalog::Read(*FFile);
    } catch (...) {
        FFile->LogReads(nullptr);
        throw;
    }
    FFile->LogReads(nullptr);
    std::sort(listed.begin(), listed.end());
    pages.insert(pages.end(), structure.begin(), structure.end());
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    std::vector<uint32_t> kept;
    kept.reserve(pages.size());
    for (uint32_t page : pages) {
        if (std::binary_search(listed.begin(), listed.end(), page) &&
            !std::binary_search(structure.begin(), structure.end(), page) &&
            !HoldsCatalogData(page))
            FCatalogSkipped.push_back(page);
        else
            kept.push_back(page);
    }
    FCatalogPages = std::move(kept);
    FCatalogWrites = writes;
}

std::vector<uint32_t> Database::CatalogStructure(std::vector<uint32_t>* listed) {
    std::vector<uint32_t> pages;
    FFile->LogReads(&pages);
    try {
        const TableDef def = TableDef::Read(*FFile, format::kCatalogTdefPage, "MSysObjects");
        const UsageMap map =
            UsageMap::Read(*FFile, def.OwnedMap, "owned-pages map of table MSysObjects");
        if (listed) *listed = map.Pages();
    } catch (...) {
        FFile->LogReads(nullptr);
        throw;
    }
    FFile->LogReads(nullptr);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

bool Database::HoldsCatalogData(uint32_t page) {
    if (page >= FFile->PageCount()) return true;
    const std::shared_ptr<const Page> p = FFile->Read(page, "data of table MSysObjects");
    if ((*p)[0] != format::kPageData) return false;
    const uint32_t owner = ByteView(*p, std::string()).U32LE(format::kDataOwnerOffset);
    return owner == format::kCatalogTdefPage || owner == format::kLongValueSignature;
}

bool Database::CatalogChanged() {
    if (FCatalogPages.empty()) return true;
    // A file cut short fails here as every reading of it does.
    FFile->Read(format::kCatalogTdefPage, "MSysObjects");
    for (uint32_t page : FCatalogPages)
        if (FFile->WrittenAfter(page, FCatalogWrites)) return true;
    for (uint32_t page : FCatalogSkipped)
        if (FFile->WrittenAfter(page, FCatalogWrites) && HoldsCatalogData(page)) return true;
    // Both still hold as of now: the pages passed over are not looked at
    // again until written again.
    FCatalogWrites = FFile->Writes();
    return false;
}

TableDef Database::ReadTableDef(const std::string& name) {
    const CatalogObject* o = FCatalog.FindTable(name);
    if (!o) throw Exception(CannotFindTableMessage(name));
    TableDef def = TableDef::Read(*FFile, o->DefinitionPage(), o->Name);
    ReadResultTypes(def, *o);
    return def;
}

void Database::ReadResultTypes(TableDef& def, const CatalogObject& object) {
    // Only a table with calculated columns needs its properties here.
    bool any = false;
    for (const ColumnDef& c : def.Columns) any |= c.IsCalculated();
    if (!any) return;
    const PropertyBlob properties = ReadProperties(object);
    const std::string where = FFile->Path() + ": table " + object.Name;
    for (ColumnDef& c : def.Columns) {
        if (!c.IsCalculated()) continue;
        const PropertyBlock* block = properties.Column(c.Name);
        const StoredProperty* result = block ? block->Find("ResultType") : nullptr;
        // Without the property the stored type code is all there is.
        c.SetResultType(result && result->Value.size() == 1 ? result->Value[0] : c.TypeCode, where);
    }
}

ByteView Database::CatalogRow(const CatalogObject& object, const TableDef& def,
                              std::shared_ptr<const Page>& hold) {
    const ColumnDef* id = def.FindColumn("Id");
    const uint32_t page = format::PointerPage(object.RowPointer);
    if (!id || object.RowPointer == 0 || page >= FFile->PageCount()) return ByteView();
    const std::string what = "data of table MSysObjects";
    try {
        const DataPage data(*FFile, page, what);
        if (data.Owner() != format::kCatalogTdefPage ||
            format::PointerRow(object.RowPointer) >= data.RowCount() ||
            !data.Slot(format::PointerRow(object.RowPointer)).Live())
            return ByteView();
        ByteView row = ResolveRow(*FFile, object.RowPointer, what, hold);
        const RowDecoder decoder(def, FFile.get(), FFile->Path() + ": table MSysObjects");
        const Variant v = decoder.Value(row, *id);
        if (v.IsNull() || v.AsInteger() != object.Id) return ByteView();
        return row;
    } catch (const Exception&) {
        return ByteView();  // the scan the caller falls back to says what is wrong
    }
}

std::vector<uint8_t> Database::ReadPropertyBytes(const CatalogObject& object) {
    // The row is read where the catalog saw it; only when it is not there
    // is the whole table looked through, decoding only the Id of each row
    // on the way.
    const TableDef def = ReadTableDef("MSysObjects");
    const ColumnDef* id = def.FindColumn("Id");
    const ColumnDef* lvProp = def.FindColumn("LvProp");
    if (!id || !lvProp) FFile->Fail("MSysObjects has no Id or LvProp column");
    const RowDecoder decoder(def, FFile.get(), FFile->Path() + ": table MSysObjects");
    std::shared_ptr<const Page> hold;
    const ByteView row = CatalogRow(object, def, hold);
    if (row.data()) {
        const Variant blob = decoder.Value(row, *lvProp);
        return blob.IsNull() ? std::vector<uint8_t>() : blob.AsBytes();
    }
    TableScan scan(*FFile, def, "MSysObjects");
    while (scan.Next()) {
        const Variant v = decoder.Value(scan.Row(), *id);
        if (v.IsNull() || v.AsInteger() != object.Id) continue;
        const Variant blob = decoder.Value(scan.Row(), *lvProp);
        return blob.IsNull() ? std::vector<uint8_t>() : blob.AsBytes();
    }
    return {};
}

PropertyBlob Database::ReadProperties(const CatalogObject& object) {
    std::vector<uint8_t> bytes = ReadPropertyBytes(object);
    if (bytes.empty()) return PropertyBlob();
    return PropertyBlob::Parse(bytes, FFile->Path() + ": " + object.Name,
                               FHeader.IsJet3() ? FFile->CodePage() : 0);
}

const std::vector<Database::Ace>& Database::AcesOf(int32_t id) {
    auto holds = [&] {
        if (!FAces.Known || FAces.Id != id) return false;
        for (uint32_t page : FAces.Pages)
            if (FFile->WrittenAfter(page, FAces.Writes)) return false;
        return true;
    };
    if (holds()) return FAces.Rows;
    FAces.Known = false;
    std::vector<Ace> rows;
    const uint64_t writes = FFile->Writes();
    std::vector<uint32_t> pages = PagesReadBy(*FFile, [&] {
        // Only the ObjectId of each row is decoded on the way.
        const TableDef def = ReadTableDef("MSysACEs");
        const ColumnDef* objectId = def.FindColumn("ObjectId");
        const ColumnDef* sid = def.FindColumn("SID");
        const ColumnDef* acm = def.FindColumn("ACM");
        const ColumnDef* inheritable = def.FindColumn("FInheritable");
        if (!objectId || !sid || !acm || !inheritable)
            FFile->Fail("MSysACEs has no ObjectId, SID, ACM or FInheritable column");
        const RowDecoder decoder(def, FFile.get(), FFile->Path() + ": table MSysACEs");
        TableScan scan(*FFile, def, "MSysACEs");
        while (scan.Next()) {
            const Variant v = decoder.Value(scan.Row(), *objectId);
            if (v.IsNull() || v.AsInteger() != id) continue;
            rows.push_back({decoder.Value(scan.Row(), *sid), decoder.Value(scan.Row(), *acm),
                            decoder.Value(scan.Row(), *inheritable)});
        }
    });
    FAces.Rows = std::move(rows);
    FAces.Pages = std::move(pages);
    FAces.Writes = writes;
    FAces.Id = id;
    FAces.Rollbacks = FFile->Rollbacks();
    FAces.Known = true;
    return FAces.Rows;
}

void Database::AcesAppended(int32_t id, const std::vector<uint32_t>& pages) {
    if (!FAces.Known) return;
    if (FAces.Id == id || FAces.Rollbacks != FFile->Rollbacks()) {
        FAces.Known = false;
        return;
    }
    FAces.Pages.insert(FAces.Pages.end(), pages.begin(), pages.end());
    std::sort(FAces.Pages.begin(), FAces.Pages.end());
    FAces.Pages.erase(std::unique(FAces.Pages.begin(), FAces.Pages.end()), FAces.Pages.end());
    FAces.Writes = FFile->Writes();
}

bool Database::AceRowsHold() const {
    if (!FAceRows.Known || FAceRows.Rollbacks != FFile->Rollbacks()) return false;
    for (uint32_t page : FAceRows.Pages)
        if (FFile->WrittenAfter(page, FAceRows.Writes)) return false;
    try {
        return UsageMap::Read(*FFile, FAceRows.OwnedMap, "owned-pages map of table MSysACEs")
                   .Pages() == FAceRows.Owned;
    } catch (const Exception&) {
        return false;  // the look through the table says what is wrong
    }
}

std::vector<uint32_t> Database::AceRowsOf(int32_t id) {
    if (!AceRowsHold()) {
        FAceRows.Known = false;
        std::unordered_map<int32_t, std::vector<uint32_t>> byObject;
        const uint64_t writes = FFile->Writes();
        uint32_t ownedMap = 0;
        std::vector<uint32_t> owned;
        std::vector<uint32_t> pages = PagesReadBy(*FFile, [&] {
            // Only the ObjectId of each row is decoded on the way.
            const TableDef def = ReadTableDef("MSysACEs");
            ownedMap = def.OwnedMap;
            owned = UsageMap::Read(*FFile, ownedMap, "owned-pages map of table MSysACEs").Pages();
            const ColumnDef* objectId = def.FindColumn("ObjectId");
            if (!objectId) FFile->Fail("MSysACEs has no ObjectId column");
            const RowDecoder decoder(def, FFile.get(), FFile->Path() + ": table MSysACEs");
            TableScan scan(*FFile, def, "MSysACEs");
            while (scan.Next()) {
                const Variant v = decoder.Value(scan.Row(), *objectId);
                if (!v.IsNull()) byObject[int32_t(v.AsInteger())].push_back(scan.Pointer());
            }
        });
        // The map's pages are watched through the list it gives; the pages
        // it lists (and the definition) through their writes.
        std::vector<uint32_t> mapPages =
            PagesReadBy(*FFile, [&] { UsageMap::Read(*FFile, ownedMap, "usage map"); });
        std::vector<uint32_t> watched;
        for (uint32_t page : pages)
            if (!std::binary_search(mapPages.begin(), mapPages.end(), page) ||
                std::binary_search(owned.begin(), owned.end(), page))
                watched.push_back(page);
        FAceRows.ByObject = std::move(byObject);
        FAceRows.Pages = std::move(watched);
        FAceRows.OwnedMap = ownedMap;
        FAceRows.Owned = std::move(owned);
        FAceRows.Writes = writes;
        FAceRows.Rollbacks = FFile->Rollbacks();
        FAceRows.Known = true;
    }
    const auto it = FAceRows.ByObject.find(id);
    return it == FAceRows.ByObject.end() ? std::vector<uint32_t>() : it->second;
}

void Database::AceRowsWritten(bool held, int32_t id, const std::vector<uint32_t>* appended,
                              const std::vector<uint32_t>& pages) {
    if (!held || !FAceRows.Known || FAceRows.Rollbacks != FFile->Rollbacks()) {
        FAceRows.Known = false;
        return;
    }
    if (appended) {
        std::vector<uint32_t>& rows = FAceRows.ByObject[id];
        rows.insert(rows.end(), appended->begin(), appended->end());
        // Table order is the order of the places.
        std::sort(rows.begin(), rows.end());
    } else {
        FAceRows.ByObject.erase(id);
    }
    FAceRows.Pages.insert(FAceRows.Pages.end(), pages.begin(), pages.end());
    std::sort(FAceRows.Pages.begin(), FAceRows.Pages.end());
    FAceRows.Pages.erase(std::unique(FAceRows.Pages.begin(), FAceRows.Pages.end()),
                         FAceRows.Pages.end());
    FAceRows.Writes = FFile->Writes();
}

CatalogEdit::CatalogEdit(Database& db) : FDb(db) {
    FDb.ReloadCatalog();
    FRollbacks = FDb.FFile->Rollbacks();
    FCatalogReads = FDb.FCatalogReads;
    FOuterLog = FDb.FFile->LogWrites(&FWritten);
    FLogging = true;
}

CatalogEdit::~CatalogEdit() {
    StopLogging();
    if (!FDone) FDb.FCatalogPages.clear();  // read again when next reloaded
}

void CatalogEdit::StopLogging() {
    if (!FLogging) return;
    FDb.FFile->LogWrites(FOuterLog);
    if (FOuterLog) FOuterLog->insert(FOuterLog->end(), FWritten.begin(), FWritten.end());
    FLogging = false;
}

void CatalogEdit::Done(const std::function<bool(Catalog&)>& edit) {
    StopLogging();
    FDone = true;
    // Read again in between, or undone: what the edit assumes may not hold.
    if (FDb.FCatalogPages.empty() || FDb.FCatalogReads != FCatalogReads ||
        FDb.FFile->Rollbacks() != FRollbacks) {
        FDb.FCatalogPages.clear();
        return;
    }
    if (!edit(FDb.FCatalog)) {
        FDb.FCatalogPages.clear();
        return;
    }
    // The pages written count among the catalog's when they hold its rows,
    // long values, definition or usage map; the others (the new table's
    // pages, the pages a drop freed, the file's free-page map) are watched
    // only for taking the catalog's data.
    std::vector<uint32_t> watched, skipped;
    std::sort(FWritten.begin(), FWritten.end());
    FWritten.erase(std::unique(FWritten.begin(), FWritten.end()), FWritten.end());
    try {
        const std::vector<uint32_t> structure = FDb.CatalogStructure(nullptr);
        watched = structure;
        for (uint32_t page : FWritten)
            if (!std::binary_search(structure.begin(), structure.end(), page))
                (FDb.HoldsCatalogData(page) ? watched : skipped).push_back(page);
        std::sort(watched.begin(), watched.end());
    } catch (const Exception&) {
        FDb.FCatalogPages.clear();  // the reading that follows says what is wrong
        return;
    }
    for (auto [list, added] :
         {std::pair{&FDb.FCatalogPages, &watched}, std::pair{&FDb.FCatalogSkipped, &skipped}}) {
        const size_t was = list->size();
        list->insert(list->end(), added->begin(), added->end());
        std::inplace_merge(list->begin(), list->begin() + was, list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    FDb.FCatalogWrites = FDb.FFile->Writes();
}

TableReader::TableReader(Database& db, const std::string& name) : FDef(db.ReadTableDef(name)) {
    const CatalogObject* o = db.GetCatalog().FindTable(name);
    FName = o->Name;
    FColumns = FDef.OrderedColumns();
    FDecoder =
        std::make_unique<RowDecoder>(FDef, &db.File(), db.File().Path() + ": table " + FName);
    FScan = std::make_unique<TableScan>(db.File(), FDef, FName);
}

bool TableReader::Next() {
    if (!FScan->Next()) return false;
    FValues = FDecoder->Decode(FScan->Row());
    return true;
}

}  // namespace jet
