/*
 * Holds the engine for one database file and passes schema and table work on to it. Open parses
 * the connection string, checks the provider and creates the engine; most calls open the
 * connection on demand, while Engine() throws when it is closed. Datasets are kept as plain
 * pointers that the connection does not own, so a dataset must unregister before it is deleted.
 */
#include "components/AdoConnection.h"

#include <algorithm>
#include <cctype>

#include "db/AsciiCase.h"
#include "db/Exception.h"
#include "jet/Engine.h"

namespace {

const char* const kJetProvider = "Microsoft.Jet.OLEDB.4.0";

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

// For example, Data Source="C:\a;b.mdb";Provider=X gives two parts, the first with the value
// C:\a;b.mdb: the search for the ";" that ends a quoted value starts at its closing quote.
std::vector<ConnectionStringPart> ParseConnectionString(const std::string& text) {
    std::vector<ConnectionStringPart> parts;
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            // A piece without "=" carries no setting.
            if (semi == std::string::npos) break;
            i = semi + 1;
            continue;
        }
        ConnectionStringPart part;
        part.Key = Trim(text.substr(i, eq - i));
        size_t v = eq + 1;
        // Spaces before a quoted value do not count; an unquoted value is kept
        // exactly, spaces and all, since it may be a path.
        size_t q = text.find_first_not_of(" \t", v);
        char quote = q != std::string::npos ? text[q] : '\0';
        size_t end;
        size_t close = std::string::npos;
        if (quote == '"' || quote == '\'') {
            // The closing quote is the first one not doubled.
            std::string value;
            for (size_t k = q + 1; k < text.size(); ++k) {
                if (text[k] != quote) {
                    value += text[k];
                } else if (k + 1 < text.size() && text[k + 1] == quote) {
                    value += quote;
                    ++k;
                } else {
                    close = k;
                    break;
                }
            }
            // Without a closing quote, close stays npos and the value is read below as an unquoted
            // one, its opening quote included.
            if (close != std::string::npos) part.Value = std::move(value);
        }
        if (close != std::string::npos) {
            // Text between the closing quote and the next ";" is dropped.
            end = text.find(';', close);
        } else {
            end = text.find(';', v);
            part.Value = text.substr(v, end == std::string::npos ? std::string::npos : end - v);
        }
        auto same = std::find_if(parts.begin(), parts.end(), [&](const ConnectionStringPart& p) {
            return SameAsciiText(p.Key, part.Key);
        });
        // A repeated key changes the value in place and keeps the first spelling and position:
        // A=1;B=2;a=3 gives A=3, B=2. A piece with an empty key, such as "=x", is dropped.
        if (same != parts.end())
            same->Value = part.Value;
        else if (!part.Key.empty())
            parts.push_back(std::move(part));
        if (end == std::string::npos) break;
        i = end + 1;
    }
    return parts;
}

void CreateJetDatabase(const std::string& path) { jet::Engine::CreateDatabase(path); }

TADOConnection::TADOConnection() = default;

TADOConnection::~TADOConnection() {
    Close();
    // Datasets that outlive the connection must not reach back to it.
    std::vector<TADODataSet*> left = FDataSets;
    for (TADODataSet* d : left) d->ConnectionDestroyed();
}

// Does nothing when already connected, so a changed ConnectionString takes effect only after
// Close. A provider named in the string wins over the Provider property.
void TADOConnection::Open() {
    if (Connected()) return;
    std::string provider = Provider;
    std::string dataSource;
    bool hasDataSource = false;
    for (const ConnectionStringPart& p : ParseConnectionString(ConnectionString)) {
        if (SameAsciiText(p.Key, "Provider"))
            provider = p.Value;
        else if (SameAsciiText(p.Key, "Data Source")) {
            dataSource = p.Value;
            hasDataSource = true;
        }
    }
    // Unquoted values keep their spaces, so the provider is trimmed here; the data source is not,
    // since spaces may belong to the path.
    if (!SameAsciiText(Trim(provider), kJetProvider))
        throw Exception("Provider cannot be found. It may not be properly installed.");
    if (!hasDataSource || dataSource.empty())
        throw Exception(
            "The connection string names no database file (Data Source is missing or empty).");
    // If the engine's constructor throws, FEngine stays null and Connected() stays false.
    FEngine = std::make_unique<jet::Engine>(dataSource);
    // Each new engine is given the remembered choice, so it may be set before Open and survives a
    // reopen.
    FEngine->SetReplaceUnmappable(FReplaceUnmappable);
}

void TADOConnection::SetReplaceUnmappable(bool replace) {
    FReplaceUnmappable = replace;
    if (FEngine) FEngine->SetReplaceUnmappable(replace);
}

uint16_t TADOConnection::TextCodePage() {
    if (!Connected()) Open();
    return FEngine->TextCodePage();
}

void TADOConnection::Close() {
    // Closing a dataset unregisters it, so work on a copy.
    std::vector<TADODataSet*> open = FDataSets;
    // Datasets close before the engine goes, so that no table keeps an appender obtained from an
    // engine that is gone.
    for (TADODataSet* d : open) d->Close();
    FEngine.reset();
}

void TADOConnection::GetTableNames(TStringList& list, bool systemTables) {
    if (!Connected()) Open();
    // Cleared only after the open, so a failed open leaves the caller's list as it was.
    list.Clear();
    for (const jet::SchemaTable& row : FEngine->TablesSchema()) {
        if (row.TableType == "TABLE" || row.TableType == "VIEW" ||
            (systemTables && row.TableType == "SYSTEM TABLE"))
            list.Add(row.TableName);
    }
}

bool TADOConnection::NameTaken(const std::string& name) {
    if (!Connected()) Open();
    return FEngine->NameTaken(name);
}

void TADOConnection::RenameTable(const std::string& from, const std::string& to) {
    if (!Connected()) Open();
    FEngine->RenameTable(from, to);
}

void TADOConnection::ReplaceTable(const std::string& name, const std::string& with) {
    if (!Connected()) Open();
    FEngine->ReplaceTable(name, with);
}

// The reference holds only until Close, which destroys the engine; fetch it again after reopening.
jet::Engine& TADOConnection::Engine() {
    if (!FEngine) throw Exception("Operation is not allowed when the object is closed.");
    return *FEngine;
}

void TADOConnection::RegisterDataSet(TADODataSet* dataset) {
    // Registering twice keeps one entry, so one UnregisterDataSet call is always enough.
    if (std::find(FDataSets.begin(), FDataSets.end(), dataset) == FDataSets.end())
        FDataSets.push_back(dataset);
}

void TADOConnection::UnregisterDataSet(TADODataSet* dataset) {
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), dataset), FDataSets.end());
}

void TADOConnection::GetRelationships(std::vector<TRelationDef>& list) {
    // Emptied before the open, so the caller sees an empty list even when the open throws.
    list.clear();
    if (!Connected()) Open();
    for (const jet::Relationship& r : FEngine->Relationships()) {
        TRelationDef d;
        d.Name = r.Name;
        // Table is the referencing side and ParentTable the referenced one: Orders.CustomerID
        // pointing at Customers.ID gives Table Orders and ParentTable Customers.
        d.Table = r.Table;
        d.Fields = r.Columns;
        d.ParentTable = r.ReferencedTable;
        d.ParentFields = r.ReferencedColumns;
        d.CascadeUpdate = r.CascadeUpdates();
        d.CascadeDelete = r.CascadeDeletes();
        d.Enforced = r.Enforced();
        list.push_back(std::move(d));
    }
}

void TADOConnection::SetColumnProperties(const std::string& table,
                                         const std::vector<TColumnProperties>& columns) {
    if (!Connected()) Open();
    FEngine->SetColumnProperties(table, columns);
}

std::vector<TColumnProperties> TADOConnection::GetColumnProperties(const std::string& table) {
    if (!Connected()) Open();
    return FEngine->ColumnProperties(table);
}
