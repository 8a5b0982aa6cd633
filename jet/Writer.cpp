#include "jet/Writer.h"

#include "db/Exception.h"
#include "jet/CatalogWriter.h"
#include "jet/Format.h"
#include "jet/LostPages.h"
#include "jet/catalog/TableCreator.h"
#include "jet/index/Jet3TextKey.h"
#include "jet/pages/Statement.h"
#include "jet/text/Names.h"
#include "jet/text/SortOrder.h"
#include "jet/text/Text.h"

namespace jet {

std::string SortOrderRefusedMessage(const std::string& path, uint16_t lcid, uint8_t version) {
    // General itself is refused only in a version other than 0 and 1.
    const std::string which = lcid == format::kSortOrderGeneral
                                  ? " (version " + std::to_string(version) + ")"
                                  : std::string();
    return path + ": the database sorts text by the " + SortOrderName(lcid) + " sort order" +
           which +
           ", whose index keys Tabhaul cannot compute; it can only change "
           "databases that use the General sort order, and has left this one unchanged. "
           "Convert into a new database, or compact this one in Access with the new "
           "database sort order set to General (Tools, Options, General) and try again.";
}

Writer::Writer(const std::string& path)
    : FOwned(std::make_unique<Database>(path, PageFile::Mode::ReadWrite)),
      FDb(FOwned.get()),
      FAllocator(std::make_unique<Allocator>(FDb->File())) {
    RefuseLostPages(*FDb);
}

Writer::Writer(Database& db) : FDb(&db), FAllocator(std::make_unique<Allocator>(db.File())) {
    if (!db.File().Writable())
        db.File().Fail("the database is open read-only and cannot be changed");
    RefuseLostPages(db);
}

Writer::~Writer() = default;

const CatalogObject& Writer::UserTable(const std::string& name, const std::string& action) {
    const CatalogObject* o = FDb->GetCatalog().FindTable(name);
    if (!o) throw Exception(NoSuchTableMessage(name));
    if (o->Flags & (format::kObjectFlagSystem | format::kObjectFlagAccessSystem) ||
        FoldName(name).rfind("msys", 0) == 0)
        throw Exception("Cannot " + action + " the system table '" + o->Name + "'.");
    return *o;
}

void Writer::CheckSortOrders(const CatalogObject* table) {
    const Header& h = FDb->GetHeader();
    if (!SortOrderComputable(h.SortOrder, h.SortVersion))
        throw Exception(SortOrderRefusedMessage(FDb->File().Path(), h.SortOrder, h.SortVersion));
    // Access 97 keys its text by the code page's bytes; the engine knows
    // those of Windows-1252 alone (MSysObjects' names are keyed so, so no
    // change is possible without them).
    if (FDb->File().GetLayout().Jet3 && FDb->File().CodePage() != kJet3KeyCodePage)
        throw Exception(FDb->File().Path() +
                        ": the Access 97 database keeps its text in code page " +
                        std::to_string(FDb->File().CodePage()) +
                        ", whose index keys Tabhaul cannot compute (it computes those of code "
                        "page 1252); it has left this one unchanged. Convert into a new "
                        "database instead.");
    // Each text column keys its indexes by the order and version it stores.
    auto check = [&](const TableDef& def) {
        for (const ColumnDef& c : def.Columns)
            if (c.Type == ColumnType::Text && !SortOrderComputable(c.SortOrder, c.SortVersion))
                throw Exception(
                    SortOrderRefusedMessage(FDb->File().Path(), c.SortOrder, c.SortVersion));
    };
    check(TableDef::Read(FDb->File(), format::kCatalogTdefPage, "MSysObjects"));
    if (table) check(TableDef::Read(FDb->File(), table->DefinitionPage(), table->Name));
}

void Writer::CreateTable(const TableSpec& spec) {
    StatementScope statement(FDb->File());
    CheckSortOrders(nullptr);
    if (spec.Name.empty() || EncodeUcs2(spec.Name).size() / 2 > kMaxObjectNameLength)
        throw Exception("'" + spec.Name + "' is not a valid table name.");
    if (FDb->GetCatalog().FindInTables(spec.Name)) throw Exception(TableExistsMessage(spec.Name));
    // An Access 97 (Jet 3) table is defined in its layout, its names and
    // text in the database's code page.
    const uint16_t codePage = FDb->File().CodePage();
    TableDef def = TableCreator::Define(spec, FDb->File().GetLayout(), codePage);
    // Text and memo columns sort by the database's General order in its
    // version (1 in Access 2010 and 2016 files), as Access makes them.
    if (!FDb->File().GetLayout().Jet3)
        for (ColumnDef& c : def.Columns)
            if (c.Type == ColumnType::Text || c.Type == ColumnType::Memo)
                c.SortVersion = uint8_t(FDb->GetHeader().SortVersion);
    // A NOT NULL column is required as Access keeps it: the Required
    // property in the table's property blob (its column flags stay those
    // of any column).
    PropertyBlob properties(codePage);
    for (const ColumnSpec& c : spec.Columns)
        if (c.NotNull)
            properties.Set(c.Name,
                           PropertyBlob::Make({"Required", Variant::FromBoolean(true)}, codePage));
    uint32_t page = TableCreator::WritePages(FDb->File(), *FAllocator, def);
    CatalogWriter(*FDb, *FAllocator)
        .AddTable(spec.Name, page,
                  properties.Empty() ? std::vector<uint8_t>() : properties.Encode());
    statement.Done();
}

std::unique_ptr<TableWriter> Writer::OpenTable(const std::string& name) {
    const CatalogObject& o = UserTable(name, "write to");
    CheckSortOrders(&o);
    const TableDef def = TableDef::Read(FDb->File(), o.DefinitionPage(), o.Name);
    RefuseUnhandledColumns(def, o.Name, "write to");
    // Access computes a calculated column's value whenever a row is written
    // and stores it wrapped (format::kCalcLengthOffset); a row written
    // without it would hold no value there, or a wrong one.
    for (const ColumnDef& c : def.Columns)
        if (c.IsCalculated())
            throw Exception("Cannot write to the table '" + o.Name + "': its column '" + c.Name +
                            "' is a calculated column, whose values Access computes and "
                            "Tabhaul cannot. Add the rows in Access, or convert into another "
                            "table name.");
    auto writer =
        std::make_unique<TableWriter>(FDb->File(), *FAllocator, o.DefinitionPage(), o.Name);
    writer->RequireColumns(FDb->ReadProperties(o));
    writer->SetReplaceUnmappable(FReplaceUnmappable);
    return writer;
}

void Writer::SetColumnProperties(const std::string& table,
                                 const std::vector<TColumnProperties>& columns) {
    StatementScope statement(FDb->File());
    const CatalogObject& o = UserTable(table, "change the properties of");
    TableDef def = TableDef::Read(FDb->File(), o.DefinitionPage(), o.Name);
    PropertyBlob properties = FDb->ReadProperties(o);
    for (const TColumnProperties& c : columns) {
        const ColumnDef* column = def.FindColumn(c.Column);
        if (!column) throw Exception(NoSuchColumnMessage(o.Name, c.Column));
        for (const TColumnProperty& p : c.Properties)
            properties.Set(column->Name, PropertyBlob::Make(p, FDb->File().CodePage()));
    }
    CatalogWriter(*FDb, *FAllocator).SetProperties(o, properties.Encode());
    statement.Done();
}

}  // namespace jet
