// The source database component: a folder of Paradox tables opened through
// its parameters, "PATH=<folder>", "DEFAULT DRIVER=PARADOX",
// "ENABLE BCD=TRUE|FALSE" (BCD fields as ftFloat when FALSE) and, optionally,
// "CODEPAGE=<number>": the code page of tables that store none (Paradox 3),
// 437 without it. Tables (TTable) bound to it open by name in that folder and
// are closed when it disconnects.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/StringList.h"

namespace paradox {
class Folder;
class Table;
}  // namespace paradox

class TTable;

// Asked for the password of a protected table (its name given); returns
// nothing when the user gives none, which fails that table.
using TPasswordEvent = std::function<std::optional<std::string>(const std::string& table)>;

// Initialises the Paradox engine; true when it can be used. Never throws.
bool CheckBDEInstalled();

class TDatabase {
  public:
    TDatabase();
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    std::string DatabaseName;
    std::string DriverName = "STANDARD";
    bool LoginPrompt = false;
    // Asked for the password of a protected table when a table opens and
    // none of the session's passwords fits; asked again after a wrong one.
    TPasswordEvent OnPassword;
    // The session's passwords, as the Borland engine kept them: each table
    // that opens tries them first, and a password given through OnPassword
    // that fits is added, so that a later table it fits opens without asking.
    void AddPassword(const std::string& password);
    void RemoveAllPasswords() { FPasswords.clear(); }

    // Parameters as "NAME=value" lines. Changing them while connected is refused.
    const TStringList& Params() const { return FParams; }
    void SetParams(const TStringList& params);
    // The value of NAME (compared ignoring case), "" when absent.
    std::string ParamValue(const std::string& name) const;
    // Replaces NAME's entry in place, appends it when absent, removes it when
    // `value` is empty.
    void SetParamValue(const std::string& name, const std::string& value);

    bool Connected() const { return FFolder != nullptr; }
    void SetConnected(bool on) { on ? Open() : Close(); }
    // Opens the folder named by PATH (the current folder without one). Throws
    // Exception when the folder cannot be opened or a parameter is not supported.
    void Open();
    // Closes every table opened through it; harmless when not connected.
    void Close();

    // The folder's table names without extension, sorted ignoring case; the
    // list is emptied first. Throws when not connected.
    void GetTableNames(TStringList& list, bool systemTables = false) const;

    // Used by TTable.
    std::unique_ptr<paradox::Table> OpenTable(const std::string& name) const;
    bool EnableBcd() const { return FEnableBcd; }
    int CodePage() const { return FCodePage; }
    void Attach(TTable* table);
    void Detach(TTable* table);

  private:
    void RefuseWhileConnected(const char* what) const;
    // The CODEPAGE parameter's number, 0 when absent; throws when it is no
    // code page the engine supports.
    int CodePageParam() const;

    TStringList FParams;
    std::unique_ptr<paradox::Folder> FFolder;
    bool FEnableBcd = false;
    int FCodePage = 0;  // 0: the engine's default
    std::vector<TTable*> FTables;
    // Grows as tables open, which does not change the database otherwise.
    mutable std::vector<std::string> FPasswords;
};
