// TADOConnection: the target database connection. Opened through a connection
// string of the form
//   Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False
// where the Data Source text goes to the file open exactly as written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/StringList.h"
#include "db/ColumnProperty.h"
#include "db/RelationDef.h"

namespace jet {
class Engine;
}

class TADODataSet;

class TADOConnection {
  public:
    TADOConnection();
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    bool LoginPrompt = true;  // no dialog is ever shown; kept for the settings' sake
    bool KeepConnection = true;
    std::string Provider;  // used when the connection string names none
    std::string ConnectionString;

    // Opens the database the connection string names. An unknown provider,
    // a missing Data Source or a file that cannot be opened throws.
    void Open();
    // Closes the database and every dataset open on it. Harmless when closed.
    void Close();
    bool Connected() const { return FEngine != nullptr; }
    void SetConnected(bool value) { value ? Open() : Close(); }

    // Names of the objects whose schema type is exactly "TABLE" or "VIEW" (and
    // "SYSTEM TABLE" when asked), in the catalog's order; list is emptied first.
    // Opens the connection when it is closed.
    void GetTableNames(TStringList& list, bool systemTables = false);
    // Whether a table, view or link of the database has this name (letter
    // case ignored), so that CREATE TABLE would refuse it. Opens the
    // connection when it is closed.
    bool NameTaken(const std::string& name);

    // The relationships between the database's tables, by name; the list is
    // emptied first. Opens the connection when it is closed.
    void GetRelationships(std::vector<TRelationDef>& list);

    // Sets properties of columns of a table (Required, DefaultValue,
    // ValidationRule, ...; see db/ColumnProperty.h), merged into what the
    // table has: a property of the same name on that column is replaced,
    // the others are kept. One transaction; an unknown table or column
    // fails with Jet's message and changes nothing. Opens the connection
    // when it is closed.
    void SetColumnProperties(const std::string& table,
                             const std::vector<TColumnProperties>& columns);
    // The properties of a table's columns as stored (columns without any
    // are left out). Opens the connection when it is closed.
    std::vector<TColumnProperties> GetColumnProperties(const std::string& table);
    // Gives the table `from` the name `to`, with its relationships; one
    // transaction, refused with Jet's message and nothing changed when the
    // table is missing or open or the name is taken or invalid. Opens the
    // connection when it is closed.
    void RenameTable(const std::string& from, const std::string& to);
    // Drops the table `name` and gives the table `with` its name, in one
    // transaction: on failure both stay as they were.
    void ReplaceTable(const std::string& name, const std::string& with);

    // An Access 97 database stores text in its code page: a character the
    // page cannot hold fails its row, or with this set is written as '?'
    // (TADOTable::ReplacedCharacters counts them). Kept across Open.
    void SetReplaceUnmappable(bool replace);
    // The code page the database stores text in (0: UCS-2, Jet 4 and ACE).
    // Opens the connection when it is closed.
    uint16_t TextCodePage();

    // The open database; throws when the connection is closed.
    jet::Engine& Engine();

    // Datasets register themselves so that closing the connection closes them.
    void RegisterDataSet(TADODataSet* dataset);
    void UnregisterDataSet(TADODataSet* dataset);

  private:
    std::unique_ptr<jet::Engine> FEngine;
    bool FReplaceUnmappable = false;
    std::vector<TADODataSet*> FDataSets;
};

// Writes a new, empty Jet 4 database at `path`; refuses an existing file.
void CreateJetDatabase(const std::string& path);

// Keys and values of a connection string: "key=value" pairs split at ";",
// keys without regard to letter case, surrounding spaces of keys trimmed, a
// value in double or single quotes taken without them (the quote doubled
// inside stands for itself). A later key replaces an earlier one.
struct ConnectionStringPart {
    std::string Key;
    std::string Value;
};
std::vector<ConnectionStringPart> ParseConnectionString(const std::string& text);

// Base of TADOTable: the part the connection reaches. Close() is called when
// the connection closes, ConnectionDestroyed() when it goes away for good.
class TADODataSet {
  public:
    virtual ~TADODataSet() = default;
    virtual void Close() = 0;
    virtual void ConnectionDestroyed() = 0;
};
