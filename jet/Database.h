// An open .mdb file: header checked, catalog read, tables opened by name and
// their live rows read as column values.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/Variant.h"
#include "jet/catalog/Catalog.h"
#include "jet/catalog/PropertyBlob.h"
#include "jet/index/IndexStore.h"
#include "jet/pages/Header.h"
#include "jet/pages/PageFile.h"
#include "jet/records/RowDecoder.h"
#include "jet/records/TableDef.h"
#include "jet/records/TableScan.h"

namespace jet {

class Database {
  public:
    // Opens and locks the file, checks its header and reads the catalog.
    explicit Database(const std::string& path, PageFile::Mode mode = PageFile::Mode::ReadWrite);

    PageFile& File() { return *FFile; }
    const Header& GetHeader() const { return FHeader; }
    const Catalog& GetCatalog() const { return FCatalog; }
    // Reads the catalog again (after a writer changed it); nothing to do
    // when none of the pages it was read from has been written since.
    void ReloadCatalog();
    std::vector<SchemaTable> TablesSchema() const { return FCatalog.TablesSchema(); }
    // How often the catalog was read from the file since it was opened.
    uint64_t CatalogReads() const { return FCatalogReads; }
    // The system tables' index pages as last parsed: every statement opens
    // MSysObjects' and MSysACEs' indexes again, and parsing their pages
    // each time cost more the more objects the file holds.
    KeptIndexPages& SystemIndexPages() { return *FSystemIndexPages; }

    // The definition of the table named `name` (any letter case, system
    // tables included); a missing table fails with Jet's message. Its
    // calculated columns have the type of their results (ReadResultTypes).
    TableDef ReadTableDef(const std::string& name);
    // Gives each calculated column of `def`, the definition of `object`,
    // the type its ResultType property names (the stored type code when it
    // has none); a table without calculated columns reads no properties.
    void ReadResultTypes(TableDef& def, const CatalogObject& object);
    // The properties of the object `object` (a table: its own and its
    // columns'), from its MSysObjects row; empty when it has none.
    PropertyBlob ReadProperties(const CatalogObject& object);
    // The stored bytes of that property value (empty when it is null).
    std::vector<uint8_t> ReadPropertyBytes(const CatalogObject& object);
    // The row of `object` in MSysObjects (whose definition is `def`), read
    // where the catalog saw it: a live row there with the object's Id. An
    // empty view when it is not there (the caller then looks through the
    // whole table, which reports what is wrong). `hold` keeps its page.
    ByteView CatalogRow(const CatalogObject& object, const TableDef& def,
                        std::shared_ptr<const Page>& hold);

    // The rows of MSysACEs (permissions) of the object `id`, in table
    // order. Kept while none of the pages they were read from is written:
    // each new table repeats those of the "Tables" container, which the
    // whole table had to be searched for.
    struct Ace {
        Variant Sid, Acm, Inheritable;
    };
    const std::vector<Ace>& AcesOf(int32_t id);
    // Rows of the object `id` were appended to MSysACEs, writing `pages`,
    // and nothing else was written since AcesOf was asked: the rows kept of
    // another object still hold.
    void AcesAppended(int32_t id, const std::vector<uint32_t>& pages);

    // The places of the MSysACEs rows of the object `id`, in table order.
    // Found by one look through the table, then kept up to date by
    // AceRowsWritten while no other write touches the pages they were read
    // from: dropping a table must not search every permission row.
    std::vector<uint32_t> AceRowsOf(int32_t id);
    // Whether the places kept still hold; asked before writing MSysACEs.
    bool AceRowsHold() const;
    // The rows of the object `id` were written: `appended` added, or all of
    // them removed when it is null, writing `pages` and nothing else since
    // AceRowsHold() said `held`.
    void AceRowsWritten(bool held, int32_t id, const std::vector<uint32_t>* appended,
                        const std::vector<uint32_t>& pages);

  private:
    friend class CatalogEdit;
    void ReadCatalog();
    bool CatalogChanged();
    // The pages of MSysObjects' definition and owned-pages map, sorted;
    // `listed` (when given) receives the pages the map lists.
    std::vector<uint32_t> CatalogStructure(std::vector<uint32_t>* listed);
    // Whether `page` is a data page of MSysObjects or of long values (which
    // may be its), or lies beyond the file's end.
    bool HoldsCatalogData(uint32_t page);

    std::unique_ptr<PageFile> FFile;
    std::unique_ptr<KeptIndexPages> FSystemIndexPages;
    Header FHeader;
    Catalog FCatalog;
    // The pages FCatalog was read from that hold it (its rows, definition,
    // usage map, long values), sorted; a write to any of them reads it again.
    std::vector<uint32_t> FCatalogPages;
    // Pages a reading of the catalog passed over (listed in MSysObjects'
    // owned-pages map, or written with its rows, but holding no data of it),
    // sorted; a write to one reads the catalog again only when the page then
    // holds its data.
    std::vector<uint32_t> FCatalogSkipped;
    uint64_t FCatalogWrites = 0;  // the file's write count when both were last found to hold
    uint64_t FCatalogReads = 0;   // how often the catalog was read
    struct {
        bool Known = false;
        int32_t Id = 0;
        std::vector<Ace> Rows;
        std::vector<uint32_t> Pages;  // read from
        uint64_t Writes = 0;          // the file's write count then
        uint32_t Rollbacks = 0;
    } FAces;
    struct {
        bool Known = false;
        std::unordered_map<int32_t, std::vector<uint32_t>> ByObject;
        std::vector<uint32_t> Pages;  // read from or written since, sorted
        uint64_t Writes = 0;          // the file's write count then
        uint32_t Rollbacks = 0;
        // MSysACEs' owned-pages map and the pages it listed: the map's own
        // page holds other tables' maps too, so a write to it is no change
        // of the rows; a change of the list is.
        uint32_t OwnedMap = 0;
        std::vector<uint32_t> Owned;
    } FAceRows;
};

// A change of MSysObjects' rows whose effect on the catalog the caller
// states, so that the catalog is not read again after it (reading it costs
// more the more objects there are). Made before the rows are written, it
// brings the catalog up to date and notes every page written from then on;
// Done(edit) applies `edit` to the catalog and counts those pages among the
// ones it was read from, so that any later change of them reads it again.
// An edit left without Done, or during which a transaction was undone,
// leaves the catalog to be read again when next reloaded.
class CatalogEdit {
  public:
    explicit CatalogEdit(Database& db);
    ~CatalogEdit();
    CatalogEdit(const CatalogEdit&) = delete;
    CatalogEdit& operator=(const CatalogEdit&) = delete;

    // `edit` returns false when it cannot follow the change (the catalog
    // is then read again when next reloaded).
    void Done(const std::function<bool(Catalog&)>& edit);

  private:
    void StopLogging();

    Database& FDb;
    std::vector<uint32_t> FWritten;
    std::vector<uint32_t>* FOuterLog = nullptr;
    uint32_t FRollbacks = 0;
    uint64_t FCatalogReads = 0;
    bool FLogging = false;
    bool FDone = false;
};

// The live rows of one table, decoded.
class TableReader {
  public:
    TableReader(Database& db, const std::string& name);

    const std::string& Name() const { return FName; }
    const TableDef& Def() const { return FDef; }
    // The columns in table order, as Values() lists them.
    const std::vector<const ColumnDef*>& Columns() const { return FColumns; }
    // Moves to the next row; false at the end.
    bool Next();
    // Values of the current row in table order (Columns()).
    const std::vector<Variant>& Values() const { return FValues; }
    uint32_t Pointer() const { return FScan->Pointer(); }
    const ByteView& RawRow() const { return FScan->Row(); }
    const RowDecoder& Decoder() const { return *FDecoder; }

  private:
    std::string FName;
    TableDef FDef;
    std::vector<const ColumnDef*> FColumns;
    std::unique_ptr<RowDecoder> FDecoder;
    std::unique_ptr<TableScan> FScan;
    std::vector<Variant> FValues;
};

}  // namespace jet
