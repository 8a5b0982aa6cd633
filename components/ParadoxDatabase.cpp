/*
 * Checks the parameters that describe a folder of Paradox tables, opens that folder and opens
 * tables in it by name. FFolder is the connected state: Open sets it once the parameters have
 * passed, Close drops it, and parameter changes are refused while it is set. The BCD and code page
 * settings read by Open go to each table that OpenTable makes, together with the password callback
 * and list. Open tables register through Attach, so that Close can close them before the folder
 * goes.
 */
#include "components/ParadoxDatabase.h"

#include <algorithm>
#include <filesystem>

#include "components/ParadoxTable.h"
#include "db/AsciiCase.h"
#include "db/Exception.h"
#include "paradox/CodePage.h"
#include "paradox/Engine.h"
#include "paradox/Folder.h"
#include "paradox/Table.h"

namespace {

// The name part of "NAME=value", or the whole line when it has no "=".
std::string NameOf(const std::string& line) { return line.substr(0, line.find('=')); }

}  // namespace

// Only the low 16 bits of the result count: 0x10000 still passes as usable, 0x0001 does not.
bool CheckBDEInstalled() { return (paradox::EngineInit() & 0xFFFF) == 0; }

TDatabase::TDatabase() = default;

// Closing the tables here leaves them inactive, so a TTable destroyed later does not call Detach
// on a database that is gone.
TDatabase::~TDatabase() { Close(); }

void TDatabase::RefuseWhileConnected(const char* what) const {
    if (Connected())
        throw Exception(std::string("Cannot change ") + what + " of database " + DatabaseName +
                        " while it is connected");
}

void TDatabase::SetParams(const TStringList& params) {
    RefuseWhileConnected("the parameters");
    FParams = params;
}

std::string TDatabase::ParamValue(const std::string& name) const {
    // Only a line with an "=" can match, and the first match wins. The value is everything after
    // the first "=", so "PATH=a=b" gives "a=b".
    for (const std::string& line : FParams)
        if (line.find('=') != std::string::npos && SameAsciiText(NameOf(line), name))
            return line.substr(line.find('=') + 1);
    return {};
}

void TDatabase::SetParamValue(const std::string& name, const std::string& value) {
    RefuseWhileConnected("the parameters");
    TStringList out;
    bool done = false;
    for (const std::string& line : FParams) {
        // The flag limits the change to the first match, the line ParamValue reads; other lines
        // are copied in their old order.
        if (!done && line.find('=') != std::string::npos && SameAsciiText(NameOf(line), name)) {
            done = true;
            if (!value.empty()) out.Add(name + "=" + value);
            continue;
        }
        out.Add(line);
    }
    if (!done && !value.empty()) out.Add(name + "=" + value);
    FParams = out;
}

void TDatabase::Open() {
    if (Connected()) return;
    const std::string driver = AsciiUpper(DriverName);
    if (driver != "STANDARD" && driver != "PARADOX" && !driver.empty())
        throw Exception("Database " + DatabaseName + ": driver " + DriverName +
                        " is not supported; use STANDARD");
    const std::string defaultDriver = AsciiUpper(ParamValue("DEFAULT DRIVER"));
    if (!defaultDriver.empty() && defaultDriver != "PARADOX")
        throw Exception("Database " + DatabaseName + ": default driver " + defaultDriver +
                        " is not supported; only PARADOX tables can be read");
    const std::string bcd = AsciiUpper(ParamValue("ENABLE BCD"));
    if (!bcd.empty() && bcd != "TRUE" && bcd != "FALSE")
        throw Exception("Database " + DatabaseName + ": ENABLE BCD must be TRUE or FALSE, not " +
                        ParamValue("ENABLE BCD"));
    const int codePage = CodePageParam();
    std::string path = ParamValue("PATH");
    if (path.empty()) path = std::filesystem::current_path().string();
    // From here on Connected() is true. The checks stand above this line, so a refused parameter
    // or a folder that cannot be opened leaves the database disconnected and its earlier settings
    // unchanged.
    FFolder = std::make_unique<paradox::Folder>(path);
    FEnableBcd = bcd == "TRUE";
    FCodePage = codePage;
}

int TDatabase::CodePageParam() const {
    const std::string text = ParamValue("CODEPAGE");
    if (text.empty()) return 0;
    int number = 0;
    // At most five digits, so the number stays at or below 99999 and cannot overflow; "850" builds
    // up as 8, 85, 850. Once the flag is false it stays false, and the text is refused below.
    bool digits = text.size() <= 5;
    for (char c : text) {
        if (c < '0' || c > '9') digits = false;
        if (digits) number = number * 10 + (c - '0');
    }
    if (!digits || !paradox::CodePage::IsSupported(number)) {
        std::string supported;
        for (int n : paradox::CodePage::Supported())
            supported += (supported.empty() ? "" : ", ") + std::to_string(n);
        throw Exception("Database " + DatabaseName + ": code page " + text +
                        " is not supported; the supported ones are " + supported);
    }
    return number;
}

void TDatabase::Close() {
    // Closing a table detaches it, so work on a copy.
    std::vector<TTable*> tables = FTables;
    for (TTable* t : tables) t->Close();
    FFolder.reset();
}

void TDatabase::GetTableNames(TStringList& list, bool systemTables) const {
    // Tested before the list is emptied, so a refused call leaves the caller's list as it was.
    if (!Connected()) throw Exception("Database " + DatabaseName + " is not connected");
    list.Clear();
    for (const std::string& name : FFolder->TableNames(systemTables)) list.Add(name);
}

std::unique_ptr<paradox::Table> TDatabase::OpenTable(const std::string& name) const {
    if (!Connected()) throw Exception("Database " + DatabaseName + " is not connected");
    paradox::TableOptions options;
    options.EnableBcd = FEnableBcd;
    options.CodePage = FCodePage;
    options.Password = OnPassword;
    // The session's own list is passed, not a copy, so what is added to it while one table opens
    // is there for the next.
    options.Passwords = &FPasswords;
    return FFolder->OpenTable(name, options);
}

void TDatabase::AddPassword(const std::string& password) {
    // The comparison is exact: passwords that differ only in letter case are kept as two.
    if (!password.empty() &&
        std::find(FPasswords.begin(), FPasswords.end(), password) == FPasswords.end())
        FPasswords.push_back(password);
}

void TDatabase::Attach(TTable* table) {
    if (std::find(FTables.begin(), FTables.end(), table) == FTables.end()) FTables.push_back(table);
}

void TDatabase::Detach(TTable* table) {
    FTables.erase(std::remove(FTables.begin(), FTables.end(), table), FTables.end());
}
