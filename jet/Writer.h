// Changing a Jet 4 or Access 97 (Jet 3) database: tables created, filled,
// indexed and dropped. New databases are only ever Jet 4 or ACE.
// Each operation is one transaction of the file's rollback journal (see
// jet/pages/Journal.h): a process that ends part-way leaves the file as it
// was before the operation, and an operation that fails with an exception is
// undone in place (unless another program cut the file short under it). The
// writes are also ordered so that a failure part-way, where nothing can be
// undone, leaves a file that opens with everything done before the failing
// operation (or row):
//   - new pages are complete before anything points at them;
//   - the catalog row that makes a table exist is written last when a table
//     is created and removed first when it is dropped;
//   - a definition changes in one write of its first page, after any new
//     pages it needs.
// Opening for writing refuses a file that has lost pages at its end
// (LostPages.h). The larger operations each have a file of their own:
// CreateIndex in IndexCreator.cpp, DropTable in DropTable.cpp, RenameTable
// in RenameTable.cpp, AddRelationship in AddRelationship.cpp,
// DropRelationship in DropRelationship.cpp, CreateDatabase in
// NewDatabase.cpp; opening, CreateTable and the checks they share are in
// Writer.cpp. The catalog rows an operation writes go through
// CatalogWriter.cpp; the rows of a table through TableWriter.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/ColumnProperty.h"

#include "jet/Database.h"
#include "jet/Schema.h"
#include "jet/TableWriter.h"
#include "jet/pages/Allocator.h"
#include "jet/text/Messages.h"

namespace jet {

class Writer {
  public:
    // Opens the file for writing (locked against other writers and readers).
    explicit Writer(const std::string& path);
    // Works on a database opened for writing by the caller.
    explicit Writer(Database& db);
    ~Writer();

    Database& Db() { return *FDb; }

    // Creates an empty table with its primary key, if it has one. Refuses a
    // name in use ("Table 'X' already exists.") and what Jet refuses in a
    // definition; nothing is written then.
    void CreateTable(const TableSpec& spec);
    // Opens a user table for appending rows (any letter case of its name).
    // A table with a calculated, attachment, multi-value or append-only
    // memo column is refused with a message naming it.
    std::unique_ptr<TableWriter> OpenTable(const std::string& name);
    // Access 97 (Jet 3) databases: whether the tables opened from now on
    // write '?' for a character the database's code page cannot hold
    // instead of refusing its row (see TableWriter::SetReplaceUnmappable;
    // each table counts its replacements). Off by default.
    void SetReplaceUnmappable(bool replace) { FReplaceUnmappable = replace; }
    // Builds an index over the rows the table has. A unique index over
    // duplicate values fails with Jet's duplicate-values message and leaves
    // the table as it was.
    void CreateIndex(const std::string& table, const IndexSpec& spec);
    // Removes a user table, its catalog and permission rows, and marks every
    // page it had free.
    void DropTable(const std::string& name);
    // Gives a user table a new name, everywhere the catalog names it (see
    // RenameTable.cpp); refuses a name Jet refuses or one in use.
    void RenameTable(const std::string& from, const std::string& to);
    // Creates an enforced relationship (see Relationships.h): Jet's messages
    // for what it refuses, nothing written then. Existing child rows must
    // all find their parent row.
    void AddRelationship(const RelationshipSpec& spec);
    // Removes the relationship `name` whose child is `table`: its rows, its
    // catalog row and the foreign-key indexes on both sides.
    void DropRelationship(const std::string& table, const std::string& name);
    // Sets properties of columns of a user table, merged into the table's
    // property blob: a property of the same name on that column is
    // replaced, the others are kept. A column the table does not have, or
    // a value its property cannot hold, fails before anything is written.
    void SetColumnProperties(const std::string& table,
                             const std::vector<TColumnProperties>& columns);

    // Creates a new, empty database file (refused when the file exists): an
    // ACE (Access 2007) database when the name ends in .accdb, else Jet 4.
    static void CreateDatabase(const std::string& path);

  private:
    const CatalogObject& UserTable(const std::string& name, const std::string& action);
    // Refuses, before anything is written, a change whose index keys would
    // need a sort order the engine cannot compute: the database's own (for
    // new text columns), that of MSysObjects' names, and that of the text
    // columns of `table` when one is given.
    void CheckSortOrders(const CatalogObject* table);
    // Refuses (an Exception naming the column and what it holds) to `action`
    // a table with an attachment, multi-value or append-only memo column, or
    // with a column of a type the engine does not know.
    void RefuseUnhandledColumns(const TableDef& def, const std::string& table,
                                const std::string& action);
    std::unique_ptr<Database> FOwned;
    Database* FDb;
    std::unique_ptr<Allocator> FAllocator;
    bool FReplaceUnmappable = false;
};

// Why a database or table with the sort order `lcid` is not changed, and
// what the user can do about it.
std::string SortOrderRefusedMessage(const std::string& path, uint16_t lcid, uint8_t version = 0);

}  // namespace jet
