#include "jet/Engine.h"

#include <algorithm>
#include <variant>

#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Format.h"
#include "jet/SqlNames.h"
#include "jet/SqlParser.h"

namespace jet {

namespace {

std::string CannotFindMessage(const std::string& name) {
    return "The Microsoft Jet database engine cannot find the input table or query '" + name +
           "'.  Make sure it exists and that its name is spelled correctly.";
}

bool IsSystemObject(const CatalogObject& o) {
    return (o.Flags & (format::kObjectFlagSystem | format::kObjectFlagAccessSystem)) != 0;
}

// The columns of a stored table as the parser's descriptions.
std::vector<ColumnSpec> ColumnSpecs(const TableDef& def) {
    std::vector<ColumnSpec> specs;
    for (const ColumnDef& c : def.Columns) {
        ColumnSpec s;
        s.Name = c.Name;
        s.Type = c.Type;
        s.Length = c.Type == ColumnType::Text ? c.Length / 2 : c.Length;
        s.NotNull = !c.IsNullable();
        s.CompressedUnicode = c.IsCompressedUnicode();
        s.Precision = c.Precision;
        s.Scale = c.Scale;
        specs.push_back(std::move(s));
    }
    return specs;
}

}  // namespace

struct Engine::Impl {
    explicit Impl(const std::string& path) : Db(path) {}
    Database Db;

    // Any object of the table container by name (tables, queries, links share
    // one name space); letter case ignored.
    const CatalogObject* FindObject(const std::string& name) const {
        const Catalog& catalog = Db.GetCatalog();
        const CatalogObject* tables = catalog.Container("Tables");
        for (const CatalogObject& o : catalog.Objects())
            if ((!tables || o.ParentId == tables->Id) && o.Name.size() && SameName(o.Name, name)) return &o;
        return nullptr;
    }
    const CatalogObject* FindTable(const std::string& name) const {
        const CatalogObject* o = FindObject(name);
        return o && (o->Type & 0x7FFF) == format::kObjectTypeTable ? o : nullptr;
    }

    void CreateTable(CreateTableStatement& s);
    void CreateIndex(CreateIndexStatement& s);
    void DropTable(const DropTableStatement& s);
};

void Engine::Impl::CreateTable(CreateTableStatement& s) {
    if (FindObject(s.Table.Name)) throw Exception("Table '" + s.Table.Name + "' already exists.");
    throw Exception("CREATE TABLE: the storage writer is not part of this build yet.");
}

void Engine::Impl::CreateIndex(CreateIndexStatement& s) {
    const CatalogObject* o = FindTable(s.Table);
    if (!o) throw Exception(CannotFindMessage(s.Table));
    if (IsSystemObject(*o))
        throw Exception("Could not create; no modify design permission for table or query '" + o->Name + "'.");
    s.Table = o->Name;
    TableDef def = Db.ReadTableDef(o->Name);
    for (const LogicalIndexDef& li : def.LogicalIndexes) {
        if (SameName(li.Name, s.Index.Name)) throw Exception(IndexExistsMessage(o->Name, li.Name));
        if (s.Index.Primary && li.IsPrimary()) throw Exception("Primary key already exists.");
    }
    if (def.LogicalIndexes.size() >= kMaxIndexes) throw Exception(TooManyIndexesMessage(o->Name));
    ResolveIndexColumns(s.Index, ColumnSpecs(def));
    throw Exception("CREATE INDEX: the storage writer is not part of this build yet.");
}

void Engine::Impl::DropTable(const DropTableStatement& s) {
    const CatalogObject* o = FindTable(s.Table);
    if (!o) throw Exception("Table '" + s.Table + "' does not exist.");
    if (IsSystemObject(*o)) throw Exception("Table '" + o->Name + "' is a system table and cannot be dropped.");
    throw Exception("DROP TABLE: the storage writer is not part of this build yet.");
}

void Engine::CreateDatabase(const std::string& path) {
    (void)path;
    throw Exception("Creating a database: the storage writer is not part of this build yet.");
}

Engine::Engine(const std::string& path) : FPath(path), FImpl(std::make_unique<Impl>(path)) {}

Engine::~Engine() = default;

void Engine::Execute(std::string_view sql) {
    SqlStatement statement = ParseSql(sql);
    if (auto* create = std::get_if<CreateTableStatement>(&statement)) FImpl->CreateTable(*create);
    else if (auto* index = std::get_if<CreateIndexStatement>(&statement)) FImpl->CreateIndex(*index);
    else FImpl->DropTable(std::get<DropTableStatement>(statement));
    FImpl->Db.ReloadCatalog();
}

std::vector<SchemaTable> Engine::TablesSchema() {
    return FImpl->Db.TablesSchema();
}

std::unique_ptr<TableAppender> Engine::OpenTable(const std::string& name) {
    const CatalogObject* o = FImpl->FindTable(name);
    if (!o) throw Exception(CannotFindMessage(name));
    throw Exception("Appending rows: the storage writer is not part of this build yet.");
}

}  // namespace jet
