// The conversion of Paradox tables into an Access database, without Qt, so
// that the window and the command line drive the same code. TConverter owns
// the five data-access components and the lists the steps share, all of them
// private; whoever drives it gives the folder and the target as texts, the
// recreation choice as a flag, the tables as names, the source's code page
// and passwords, and receives messages through callbacks.
//
// The steps, by the names the window calls them:
//   ConnectParadox   opens the folder and lists its tables
//   RunConversion    opens the target, converts the named tables one by one
//                    (a failing table is reported and the run goes on), tells
//                    the count, closes the target
//   ConvertTable     one table: optional DROP, CREATE TABLE, the rows, the
//                    indexes
//   CreateTableSQL   one table's CREATE TABLE text; its CREATE INDEX texts are
//                    left in FTableIndexes
//   PlanTable        what ConvertTable would send, for a listing
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/AdoCommand.h"
#include "components/AdoConnection.h"
#include "components/AdoTable.h"
#include "components/ParadoxDatabase.h"
#include "components/ParadoxTable.h"
#include "components/StringList.h"
#include "convert/CarriedChecks.h"
#include "convert/TableStatements.h"
#include "db/FieldDef.h"

// The column type text of a field definition; with `autoNumber` an
// autoincrement field is a COUNTER.
std::string AccessType(const TFieldDef& fd, bool autoNumber = false);

// The warning of a table whose key was blank in `rows` rows, which therefore
// has a unique index in place of its primary key.
std::string BlankKeyWarning(const std::string& table, int64_t rows);

// The warning of a table into whose Access 97 target `characters`
// characters of its text were written as "?" (ReplaceUnmappable).
std::string UnmappableWarning(uint64_t characters, uint16_t codePage);

// The message of a row the target refused (`message`, the engine's, names
// the column and why), with the row's number in the source table.
std::string RowFailure(const std::string& message, int64_t row);

// The message of a failure of any kind: an Exception's own, memory running
// out or another failure of the platform in words.
std::string FailureMessage(const std::exception_ptr& failure);

// Copies every field of Source's current record into Target's new record.
void CopyFields(TTable& Source, TADOTable& Target);
// The target field of each of Source's fields, in Source's order: found by
// name once per table, so that the rows are copied without looking fields up.
std::vector<TField*> PairFields(TTable& Source, TADOTable& Target);
// CopyFields with the fields PairFields found.
void CopyFields(TTable& Source, const std::vector<TField*>& Targets);

// What the conversion would do with one table (TConverter::PlanTable): the
// source's definitions and the statements it would send, in order.
struct TTablePlan {
    bool Opened = false;  // the source table could be opened: its definitions are here
    std::vector<TFieldDef> Fields;
    std::vector<TIndexDef> Indexes;
    // Why the table's statements cannot be made; empty when they can, and
    // then everything below is filled in.
    std::string Failure;
    int64_t Rows = 0;
    std::vector<std::string> Warnings;         // what reading the table left out
    std::string Create;                        // CREATE TABLE, without the primary key
    std::vector<std::string> PrimaryKey;       // its fields, the key built once the rows are in
    std::vector<std::string> IndexStatements;  // CREATE INDEX, in order
    TCarriedChecks Carried;                    // with CarryValidity
    // With CreateRelationships: the table's references, or why they could
    // not be read.
    std::vector<TRelationDef> References;
    std::string ReferencesFailure;
};

class TConverter {
  public:
    TConverter();
    ~TConverter();
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    // What the window's controls hold.
    std::string ParadoxFolder;  // the folder of Paradox tables
    std::string AccessDB;       // the target .mdb file
    bool Recreate = true;       // drop a target table of the same name first
    // Carry the source's referential integrity over: after the run's tables,
    // each reference between two tables converted in the run becomes an
    // enforced relationship (one that cannot be made is a warning on the
    // child table). Off in the window, as the original. Whatever it says, a
    // target table replaced by the run loses its relationships only for the
    // moment of the swap: they are made again at the end of the run (one that
    // cannot be is a warning naming it).
    bool CreateRelationships = false;
    // Carry the validity checks (.VAL) over as column properties: defaults,
    // ranges, choice-list pictures and table lookups, set once the rows are
    // in (see CarriedChecks.h). Off in the window, as the original.
    bool CarryValidity = false;
    // An Access 97 target stores text in its code page: a character the
    // page cannot hold fails the row's table, or with this is written as
    // "?" and the table is converted with a warning counting them. Off in
    // the window.
    bool ReplaceUnmappable = false;
    // COUNTER for autoincrement fields, descending index fields; both off in
    // the window, as the original.
    TSchemaOptions Schema;

    // A table that failed: its message, shown unchanged.
    std::function<void(const std::string& message)> OnTableFailed;
    // A plain message: the final count text.
    std::function<void(const std::string& message)> OnMessage;
    // A table that converted but left something out (a companion file that
    // could not be read, for instance).
    std::function<void(const std::string& table, const std::string& warning)> OnWarning;
    // The detail of the warning OnWarning is told next: the fault in the
    // file's terms (offsets, sizes), empty when the warning says it all.
    std::function<void(const std::string& table, const std::string& detail)> OnWarningDetail;
    // Rows of the table at hand copied so far, of its total: every few
    // thousand rows and once when the last row is posted, before the indexes;
    // when the copy stops on a failure, once more with the rows posted.
    std::function<void(const std::string& table, int64_t done, int64_t total)> OnProgress;
    // The column properties a converted table was given, once they are set.
    std::function<void(const std::string& table, const std::vector<TColumnProperties>& columns)>
        OnProperties;
    // The run moves on to the next table, before anything of it is done.
    std::function<void(const std::string& table)> OnTableStart;
    // Asked between rows and between tables: true stops the run there. The
    // table at hand fails with a message saying what it keeps (a new table
    // its rows so far, a replaced one its previous version), no later table
    // is begun, and the run ends as usual (relationships, the count, the
    // target closed and consistent).
    std::function<bool()> StopRequested;
    // Asked for the password of a protected source table; nothing fails that
    // table. Forwarded from BDEDatabase.OnPassword.
    std::function<std::optional<std::string>(const std::string& table)> OnPassword;

    // Opens ParadoxFolder and puts its table names into `tableNames` (emptied
    // first). Throws when the engine or the folder cannot be opened.
    void ConnectParadox(TStringList& tableNames);
    // Closes the source table and the folder; ConnectParadox opens it again.
    void DisconnectParadox();
    // Whether ConnectParadox has the folder open.
    bool SourceConnected() const;
    // Throws "Not connected with a Paradox database." unless the source is
    // connected.
    void CheckConnected() const;
    // The code page of the source tables that store none (Paradox 3); 437
    // until it is set. Set before ConnectParadox: refused while connected.
    void SetSourceCodePage(int codePage);
    // A password every protected source table tries before OnPassword is
    // asked, as the Borland engine's session keeps them.
    void AddSourcePassword(const std::string& password);
    // The open source folder, for reading its tables beside the conversion
    // (the verification reads them back to compare).
    TDatabase& SourceDatabase() { return BDEDatabase; }
    // Writes a new, empty database at AccessDB; refuses an existing file.
    void CreateAccessDB();
    // Converts `tableNames` in order into AccessDB; returns how many converted.
    // A table that fails goes to OnTableFailed and the run goes on; the count
    // text goes to OnMessage when at least one converted. Throws when the
    // source is not connected or the target cannot be opened. The target is
    // closed on every way out.
    int RunConversion(const std::vector<std::string>& tableNames);
    // Whether the last run stopped early on StopRequested.
    bool Stopped() const { return FStopped; }
    // What converting `name` would send, worked out from the connected
    // source alone: the target is not touched. A table that cannot be opened,
    // or whose statements cannot be made (a name that could change what a
    // statement does), comes back with Failure set, and with its definitions
    // when it could be opened; what fails after that (memory running out)
    // is thrown. The source table is closed again on every way out.
    TTablePlan PlanTable(const std::string& name);

  private:
    friend struct TConverterTestAccess;  // tests reach the steps one by one

    // Opens AccessDB and reads the names of its tables and views. The file
    // must exist. The path goes into the connection string as one value, so a
    // ";" or "=" in it cannot set another key.
    void ConnectMsAccess();
    // One table into the open target; throws what stopped it. Both tables are
    // closed on every way out. With Recreate on, a table the target holds is
    // built under a name of its own (BuildingName) and swapped in when
    // complete; when it fails, the previous table stays as it was. A new
    // table that fails keeps the rows written before the failure.
    void ConvertTable(const std::string& ATableName);
    // Opens BDETable on the table (left open on its first record), returns
    // its CREATE TABLE statement and leaves its CREATE INDEX statements in
    // FTableIndexes. Throws when a name could change what a statement does.
    // With `keyAfterRows` the statement has no PRIMARY KEY clause and the
    // key's fields are left in FPrimaryKey, to be built on the
    // filled table (BuildPrimaryKeySQL): a primary key when no row has a
    // blank key value, a unique index of the same name otherwise.
    std::string CreateTableSQL(const std::string& ATableName, bool keyAfterRows = false);
    // What CarryValidity carries of the table BDETable has open: nothing
    // when it is off. A lookup table is read from the source folder.
    TCarriedChecks CarriedChecksOf(const std::string& ATableName);
    // Drops every relationship of the target that `table` is part of and
    // adds them to FDroppedRelationships.
    void DropRelationshipsOf(const std::string& table);
    // Makes again each relationship of FDroppedRelationships the target does
    // not hold by now (one the run made on the same fields counts); one that
    // cannot be made is a warning naming it. Empties the list.
    void RestoreRelationships();
    // Creates the relationships among the tables converted in the run.
    void CreateRunRelationships(const TStringList& converted);
    // A table name the target does not hold, for a table being built.
    std::string BuildingName();
    // Drops ATableName's relationships, then the table and gives `building`
    // its name in one transaction; on failure the relationships come back.
    void SwapInTable(const std::string& building, const std::string& ATableName);
    // Drops a table being built that failed; a failure is a warning.
    void DropBuildingTable(const std::string& building);
    // Builds the key and the indexes of the filled table `table` (ATableName
    // or the name it is built under) and sets its carried column properties;
    // what is left out goes to `warnings`.
    void FinishTable(const std::string& ATableName, const std::string& table, int64_t blankKeys,
                     const TCarriedChecks& carried, std::vector<std::string>& warnings);

    // The components and the state the steps share.
    TDatabase BDEDatabase;
    TTable BDETable;
    TADOConnection ADOConnection1;
    TADOTable ADOTable;
    TADOCommand ADOCommand;
    TStringList FAdoTables;
    TStringList FTableIndexes;
    std::vector<std::string> FPrimaryKey;  // the key fields CreateTableSQL left out, none for none
    std::string FAccessConnectionString;
    // The references of the tables converted so far in the run.
    std::vector<TRelationDef> FReferences;
    // The tables the run has created in the target so far: a later table of
    // the run whose name matches one of them (letter case aside) is refused,
    // never dropped over it.
    TStringList FRunTables;
    // Whether the last run stopped on StopRequested.
    bool FStopped = false;
    // The relationships dropped so far in the run to replace their tables.
    std::vector<TRelationDef> FDroppedRelationships;
    // The tables the run at hand was asked to convert (empty outside a run).
    TStringList FRunNames;
};
