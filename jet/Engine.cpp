#include "jet/Engine.h"

#include <algorithm>
#include <map>
#include <variant>

#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Format.h"
#include "jet/Relationships.h"
#include "jet/TableWriter.h"
#include "jet/Writer.h"
#include "jet/pages/Statement.h"
#include "jet/sql/SqlNames.h"
#include "jet/sql/SqlParser.h"
#include "jet/text/Messages.h"

namespace jet {

namespace {

bool IsSystemObject(const CatalogObject& o) {
    return (o.Flags & (format::kObjectFlagSystem | format::kObjectFlagAccessSystem)) != 0;
}

// The columns of a stored table as the parser's descriptions; a column is
// NOT NULL by its flags (tables of earlier versions) or its Required property.
std::vector<ColumnSpec> ColumnSpecs(const TableDef& def, const PropertyBlob& properties = {}) {
    std::vector<ColumnSpec> specs;
    for (const ColumnDef& c : def.Columns) {
        ColumnSpec s;
        s.Name = c.Name;
        s.Type = c.Type;
        s.Length = c.Type == ColumnType::Text ? c.Characters() : c.Length;
        s.NotNull = !c.IsNullable() || properties.IsRequired(c.Name);
        s.CompressedUnicode = c.IsCompressedUnicode();
        s.AutoNumber = c.IsAutoNumber() && c.Type == ColumnType::Long;
        s.Precision = c.Precision;
        s.Scale = c.Scale;
        specs.push_back(std::move(s));
    }
    return specs;
}

// Holds the engine's state as well, so that an appender released after its
// engine still finds the file open.
class Appender : public TableAppender {
  public:
    Appender(std::shared_ptr<Engine::Impl> engine, std::shared_ptr<TableWriter> writer,
             Database& db, const PropertyBlob& properties)
        : FEngine(std::move(engine)),
          FWriter(std::move(writer)),
          FColumns(ColumnSpecs(FWriter->Def(), properties)),
          FReferences(db, FWriter->Def()) {}
    const std::vector<ColumnSpec>& Columns() const override { return FColumns; }
    // The parents are looked up once the writer has checked the values, so
    // that a value the column cannot hold is refused as such.
    void Append(const std::vector<Variant>& values) override;
    uint64_t ReplacedCharacters() const override { return FWriter->ReplacedCharacters(); }

  private:
    std::shared_ptr<Engine::Impl> FEngine;
    std::shared_ptr<TableWriter> FWriter;
    std::vector<ColumnSpec> FColumns;
    ForeignKeyCheck FReferences;  // the parents a row must find
};

}  // namespace

struct Engine::Impl {
    explicit Impl(const std::string& path) : Db(path), Storage(Db) {}
    Database Db;
    Writer Storage;
    uint64_t Replaced = 0;  // characters written as '?', over every table
    // Tables open for appending, by definition page. Every appender of a table
    // shares one writer, so row counts and index trees stay in one hand.
    std::map<uint32_t, std::weak_ptr<TableWriter>> Open;

    // Runs a change of the file, then reads the catalog again: after it, or
    // after a change the storage refused part-way (undone, unless the file
    // was cut short under it), the next statement must see the file as it is.
    template <class Change>
    void Changing(Change&& change) {
        try {
            change();
        } catch (...) {
            try {
                Db.ReloadCatalog();
            } catch (...) {
            }
            throw;
        }
        Db.ReloadCatalog();
    }

    // Jet will not change the design of a table someone has open.
    void CheckNotOpen(const CatalogObject& o) {
        auto it = Open.find(o.DefinitionPage());
        if (it != Open.end() && !it->second.expired())
            throw Exception("The database engine could not lock table '" + o.Name +
                            "' because it is already in use by another person or process.");
    }

    // Any object of the table container by name (tables, queries, links share
    // one name space); letter case ignored.
    const CatalogObject* FindObject(const std::string& name) const {
        return Db.GetCatalog().FindInTables(name);
    }
    const CatalogObject* FindTable(const std::string& name) const {
        const CatalogObject* o = FindObject(name);
        return o && (o->Type & format::kObjectTypeMask) == format::kObjectTypeTable ? o : nullptr;
    }

    void CreateTable(CreateTableStatement& s);
    void CreateIndex(CreateIndexStatement& s);
    void DropTable(const DropTableStatement& s);
    void AddRelationship(const RelationshipSpec& s);
    void DropConstraint(const DropConstraintStatement& s);
};

void Engine::Impl::AddRelationship(const RelationshipSpec& s) {
    for (const std::string& name : {s.Table, s.ReferencedTable}) {
        const CatalogObject* o = FindTable(name);
        if (!o) throw Exception(CannotFindTableMessage(name));
        if (IsSystemObject(*o))
            throw Exception("Could not create; no modify design permission for table or query '" +
                            o->Name + "'.");
        CheckNotOpen(*o);
    }
    Storage.AddRelationship(s);
}

void Engine::Impl::DropConstraint(const DropConstraintStatement& s) {
    const CatalogObject* o = FindTable(s.Table);
    if (!o) throw Exception(kNoSuchConstraintMessage);
    // Both tables' definitions change: neither may be open.
    for (const Relationship& r : ReadRelationships(Db))
        if (SameName(r.Name, s.Name) && SameName(r.Table, o->Name)) {
            CheckNotOpen(*o);
            if (const CatalogObject* parent = FindTable(r.ReferencedTable)) CheckNotOpen(*parent);
        }
    Storage.DropRelationship(o->Name, s.Name);
}

void Engine::Impl::CreateTable(CreateTableStatement& s) {
    if (FindObject(s.Table.Name)) throw Exception(TableExistsMessage(s.Table.Name));
    Storage.CreateTable(s.Table);
    // The UNIQUE constraints go on the new, empty table; the parser has
    // already checked their columns and number, so they cannot be refused.
    if (!s.UniqueIndexes.empty()) {
        Db.ReloadCatalog();
        for (const IndexSpec& index : s.UniqueIndexes) Storage.CreateIndex(s.Table.Name, index);
    }
}

void Engine::Impl::CreateIndex(CreateIndexStatement& s) {
    const CatalogObject* o = FindTable(s.Table);
    if (!o) throw Exception(CannotFindTableMessage(s.Table));
    if (IsSystemObject(*o))
        throw Exception("Could not create; no modify design permission for table or query '" +
                        o->Name + "'.");
    s.Table = o->Name;
    TableDef def = Db.ReadTableDef(o->Name);
    for (const LogicalIndexDef& li : def.LogicalIndexes) {
        if (SameName(li.Name, s.Index.Name)) throw Exception(IndexExistsMessage(o->Name, li.Name));
        if (s.Index.Primary && li.IsPrimary()) throw Exception(kPrimaryKeyExistsMessage);
    }
    if (def.LogicalIndexes.size() >= kMaxIndexes) throw Exception(TooManyIndexesMessage(o->Name));
    ResolveIndexColumns(s.Index, ColumnSpecs(def));
    CheckNotOpen(*o);
    Storage.CreateIndex(o->Name, s.Index);
}

void Engine::Impl::DropTable(const DropTableStatement& s) {
    const CatalogObject* o = FindTable(s.Table);
    if (!o) throw Exception(NoSuchTableMessage(s.Table));
    if (IsSystemObject(*o))
        throw Exception("Table '" + o->Name + "' is a system table and cannot be dropped.");
    CheckNotOpen(*o);
    Storage.DropTable(o->Name);
}

namespace {

void Appender::Append(const std::vector<Variant>& values) {
    const uint64_t before = FWriter->ReplacedCharacters();
    FWriter->Append(values, [&] { FReferences.Check(values); });
    FEngine->Replaced += FWriter->ReplacedCharacters() - before;
}

}  // namespace

void Engine::CreateDatabase(const std::string& path) { Writer::CreateDatabase(path); }

Engine::Engine(const std::string& path) : FPath(path), FImpl(std::make_shared<Impl>(path)) {}

Engine::~Engine() = default;

void Engine::Execute(std::string_view sql) {
    SqlStatement statement = ParseSql(sql);
    FImpl->Changing([&] {
        // One transaction: a statement that fails part-way is undone.
        StatementScope transaction(FImpl->Db.File());
        if (auto* create = std::get_if<CreateTableStatement>(&statement))
            FImpl->CreateTable(*create);
        else if (auto* index = std::get_if<CreateIndexStatement>(&statement))
            FImpl->CreateIndex(*index);
        else if (auto* add = std::get_if<AddRelationshipStatement>(&statement))
            FImpl->AddRelationship(add->Relationship);
        else if (auto* drop = std::get_if<DropConstraintStatement>(&statement))
            FImpl->DropConstraint(*drop);
        else
            FImpl->DropTable(std::get<DropTableStatement>(statement));
        transaction.Done();
    });
}

void Engine::RenameTable(const std::string& from, const std::string& to) {
    const CatalogObject* o = FImpl->FindTable(from);
    if (!o) throw Exception(NoSuchTableMessage(from));
    if (IsSystemObject(*o))
        throw Exception("Table '" + o->Name + "' is a system table and cannot be renamed.");
    FImpl->CheckNotOpen(*o);
    const CatalogObject* other = FImpl->FindObject(to);
    if (other && other->Id != o->Id) throw Exception(TableExistsMessage(to));
    const std::string name = o->Name;
    FImpl->Changing([&] { FImpl->Storage.RenameTable(name, to); });
}

void Engine::ReplaceTable(const std::string& name, const std::string& with) {
    const CatalogObject* n = FImpl->FindTable(name);
    if (!n) throw Exception(NoSuchTableMessage(name));
    const CatalogObject* w = FImpl->FindTable(with);
    if (!w) throw Exception(NoSuchTableMessage(with));
    for (const CatalogObject* o : {n, w}) {
        if (IsSystemObject(*o))
            throw Exception("Table '" + o->Name + "' is a system table and cannot be replaced.");
        FImpl->CheckNotOpen(*o);
    }
    if (n->Id == w->Id) throw Exception("Table '" + n->Name + "' cannot replace itself.");
    const std::string oldName = n->Name, newName = w->Name;
    FImpl->Changing([&] {
        StatementScope transaction(FImpl->Db.File());
        FImpl->Storage.DropTable(oldName);
        FImpl->Db.ReloadCatalog();
        FImpl->Storage.RenameTable(newName, name);
        transaction.Done();
    });
}

std::vector<SchemaTable> Engine::TablesSchema() { return FImpl->Db.TablesSchema(); }

bool Engine::NameTaken(const std::string& name) const { return FImpl->FindObject(name) != nullptr; }

std::vector<Relationship> Engine::Relationships() { return ReadRelationships(FImpl->Db); }

void Engine::SetReplaceUnmappable(bool replace) {
    FImpl->Storage.SetReplaceUnmappable(replace);
    for (auto& [page, open] : FImpl->Open)
        if (std::shared_ptr<TableWriter> writer = open.lock())
            writer->SetReplaceUnmappable(replace);
}

uint64_t Engine::ReplacedCharacters() const { return FImpl->Replaced; }

uint16_t Engine::TextCodePage() const { return FImpl->Db.File().CodePage(); }

std::unique_ptr<TableAppender> Engine::OpenTable(const std::string& name) {
    const CatalogObject* o = FImpl->FindTable(name);
    if (!o) throw Exception(CannotFindTableMessage(name));
    std::shared_ptr<TableWriter> writer = FImpl->Open[o->DefinitionPage()].lock();
    if (!writer) {
        writer = std::shared_ptr<TableWriter>(FImpl->Storage.OpenTable(o->Name));
        FImpl->Open[o->DefinitionPage()] = writer;
    }
    return std::make_unique<Appender>(FImpl, std::move(writer), FImpl->Db,
                                      FImpl->Db.ReadProperties(*o));
}

void Engine::SetColumnProperties(const std::string& table,
                                 const std::vector<TColumnProperties>& columns) {
    const CatalogObject* o = FImpl->FindTable(table);
    if (!o) throw Exception(CannotFindTableMessage(table));
    if (IsSystemObject(*o))
        throw Exception("Could not create; no modify design permission for table or query '" +
                        o->Name + "'.");
    FImpl->CheckNotOpen(*o);
    FImpl->Changing([&] { FImpl->Storage.SetColumnProperties(o->Name, columns); });
}

std::vector<TColumnProperties> Engine::ColumnProperties(const std::string& table) {
    const CatalogObject* o = FImpl->FindTable(table);
    if (!o) throw Exception(CannotFindTableMessage(table));
    return FImpl->Db.ReadProperties(*o).ColumnProperties();
}

}  // namespace jet
