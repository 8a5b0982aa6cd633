// One open Jet database as the data-access components use it: statements
// executed through the DDL parser and the storage writer, the tables schema,
// and tables opened by name for appending rows.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/ColumnProperty.h"
#include "db/Variant.h"
#include "jet/Schema.h"
#include "jet/catalog/Catalog.h"

namespace jet {

// A user table open for appending. Append() writes one row at once; a refused
// row (NOT NULL, range, duplicate key, a foreign key without its parent row)
// throws and leaves the file as it was. Rows are committed in batches and
// when the table is released (see PageFile::RowDone): a process that ends
// part-way leaves the rows of the batches committed before.
class TableAppender {
  public:
    virtual ~TableAppender() = default;
    virtual const std::vector<ColumnSpec>& Columns() const = 0;
    virtual void Append(const std::vector<Variant>& values) = 0;  // one value per column
    // Access 97 (Jet 3) databases, with Engine::SetReplaceUnmappable(true):
    // the characters this table's rows stored as '?' since it was opened.
    virtual uint64_t ReplacedCharacters() const { return 0; }
};

class Engine {
  public:
    // Writes a new, empty database at path (ACE when it ends in .accdb, else
    // Jet 4); refuses to replace an existing file.
    static void CreateDatabase(const std::string& path);

    // Opens an existing database for reading and writing; the path is used as given.
    explicit Engine(const std::string& path);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs one DDL statement as one transaction: every check (syntax, names,
    // catalog) happens before the first byte is written, and a statement
    // that fails part-way is undone.
    void Execute(std::string_view sql);

    // Gives the user table `from` the name `to` (Jet SQL has no statement for
    // it), as one transaction: its catalog row and the relationships naming
    // it follow. Refused, with nothing written, when `from` is no user table
    // or is open, or `to` is not a valid name or names another object.
    void RenameTable(const std::string& from, const std::string& to);
    // Drops the user table `name` and gives the table `with` its name, as one
    // transaction: a failure or a kill part-way leaves both tables as they
    // were. Refused as DROP TABLE and RenameTable refuse.
    void ReplaceTable(const std::string& name, const std::string& with);

    // The tables schema rows (TABLE_NAME, TABLE_TYPE) as the provider lists them.
    std::vector<SchemaTable> TablesSchema();
    // Whether a table, query or link (one name space) is named `name` to
    // Jet, letter case ignored: what CREATE TABLE refuses. Asks the catalog
    // kept in memory; listing every table is not needed for one name.
    bool NameTaken(const std::string& name) const;

    // Every relationship of the database (name, child, parent, column
    // pairs, flags), sorted by name; a table in one cannot be dropped until
    // ALTER TABLE child DROP CONSTRAINT name has removed it.
    std::vector<Relationship> Relationships();

    // A user table by name (letter case ignored); throws Jet's message when
    // there is none.
    std::unique_ptr<TableAppender> OpenTable(const std::string& name);

    // Access 97 (Jet 3) databases store text in their code page. A character
    // it cannot hold fails its row by default (the message names the field,
    // the character and its position; nothing of the row is written). With
    // SetReplaceUnmappable(true), every table appended to from then on (those
    // open already included) writes '?' for each such character instead;
    // ReplacedCharacters() is how many it wrote so, over every table, since
    // the engine was opened. Jet 4 and ACE text holds every character: the
    // count stays 0.
    void SetReplaceUnmappable(bool replace);
    uint64_t ReplacedCharacters() const;
    // The code page text is stored in: an Access 97 database's; 0 for Jet 4
    // and ACE, whose text is UCS-2.
    uint16_t TextCodePage() const;

    // Sets properties of columns of a user table (Required, DefaultValue,
    // ValidationRule, ...), merged into what the table has: a property of
    // the same name on that column is replaced, the others are kept. One
    // transaction; an unknown table or column fails with Jet's message and
    // changes nothing, as does a table open for appending.
    void SetColumnProperties(const std::string& table,
                             const std::vector<TColumnProperties>& columns);
    // The properties of a table's columns as stored, decoded; the columns
    // without any are left out.
    std::vector<TColumnProperties> ColumnProperties(const std::string& table);

    const std::string& Path() const { return FPath; }

    struct Impl;

  private:
    std::string FPath;
    std::shared_ptr<Impl> FImpl;
};

}  // namespace jet
