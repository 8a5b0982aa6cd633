#include "jet/Writer.h"

#include "db/Exception.h"
#include "jet/CatalogWriter.h"
#include "jet/Format.h"
#include "jet/catalog/TableCreator.h"
#include "jet/text/Text.h"

namespace jet {

const char* const kInRelationshipMessage =
    "Could not delete; currently part of one or more relationships.";

std::string TableExistsMessage(const std::string& name) {
    return "Table '" + name + "' already exists.";
}
std::string NoSuchTableMessage(const std::string& name) {
    return "Table '" + name + "' does not exist.";
}

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

Writer::Writer(const std::string& path)
    : FOwned(std::make_unique<Database>(path, PageFile::Mode::ReadWrite)),
      FDb(FOwned.get()),
      FAllocator(std::make_unique<Allocator>(FDb->File())) {}

Writer::Writer(Database& db) : FDb(&db), FAllocator(std::make_unique<Allocator>(db.File())) {
    if (!db.File().Writable())
        db.File().Fail("the database is open read-only and cannot be changed");
}

Writer::~Writer() = default;

const CatalogObject& Writer::UserTable(const std::string& name, const std::string& action) {
    const CatalogObject* o = FDb->GetCatalog().FindTable(name);
    if (!o) throw Exception(NoSuchTableMessage(name));
    if (o->Flags & (format::kObjectFlagSystem | format::kObjectFlagAccessSystem) ||
        Lower(name).rfind("msys", 0) == 0)
        throw Exception("Cannot " + action + " the system table '" + o->Name + "'.");
    return *o;
}

void Writer::CreateTable(const TableSpec& spec) {
    if (spec.Name.empty() || EncodeUcs2(spec.Name).size() / 2 > kMaxObjectNameLength)
        throw Exception("'" + spec.Name + "' is not a valid table name.");
    for (const CatalogObject& o : FDb->GetCatalog().Objects()) {
        const CatalogObject* tables = FDb->GetCatalog().Container("Tables");
        if (tables && o.ParentId == tables->Id && Lower(o.Name) == Lower(spec.Name))
            throw Exception(TableExistsMessage(spec.Name));
    }
    TableDef def = TableCreator::Define(spec);
    uint32_t page = TableCreator::WritePages(FDb->File(), *FAllocator, def);
    CatalogWriter(*FDb, *FAllocator).AddTable(spec.Name, page);
}

std::unique_ptr<TableWriter> Writer::OpenTable(const std::string& name) {
    const CatalogObject& o = UserTable(name, "write to");
    return std::make_unique<TableWriter>(FDb->File(), *FAllocator, o.DefinitionPage(), o.Name);
}

}  // namespace jet
