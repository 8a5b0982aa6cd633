/*
 * Copies Paradox tables, read through BDE, into an Access database written through ADO and Jet.
 * ConnectParadox has to come before RunConversion, which opens the target, converts the named
 * tables one at a time, creates relationships from the source's references if asked to, and puts
 * back those dropped along the way. A table that fails is reported and the run goes on with the
 * next one. BDETable, ADOCommand and the run's lists are members shared by these steps, so the
 * order of the calls matters.
 */
#include "convert/Converter.h"

#include <cstdio>
#include <exception>
#include <new>

#include "components/ObjectNames.h"
#include "convert/Relationships.h"
#include "db/Exception.h"

namespace {

const char* const kJetProvider = "Microsoft.Jet.OLEDB.4.0";

// A path as one value of a connection string. A path that holds a ";" or a
// quote is put in double quotes (a double quote inside doubled), so that it
// cannot end its value early and set another key; any other path goes in
// unchanged.
std::string ConnectionStringValue(const std::string& path) {
    // A single quote also calls for the outer quotes but is not doubled: D:\it's\a.mdb becomes
    // "D:\it's\a.mdb".
    if (path.find_first_of(";\"'") == std::string::npos) return path;
    std::string quoted = "\"";
    for (char c : path) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Closes the target connection when the run leaves, however it leaves.
struct ConnectionCloser {
    TADOConnection& Connection;
    ~ConnectionCloser() { Connection.Close(); }
};

}  // namespace

TConverter::TConverter() : BDETable(&BDEDatabase) {
    BDEDatabase.DatabaseName = "PARADOX_DB";
    BDEDatabase.DriverName = "STANDARD";
    BDEDatabase.LoginPrompt = false;
    TStringList params;
    params.Add("PATH=");
    params.Add("DEFAULT DRIVER=PARADOX");
    params.Add("ENABLE BCD=FALSE");
    BDEDatabase.SetParams(params);
    // OnPassword is looked up when the engine asks, so a handler set after construction counts;
    // with none set the answer is no password. The lambda holds this, so the converter must stay
    // where it was built.
    BDEDatabase.OnPassword = [this](const std::string& table) -> std::optional<std::string> {
        if (!OnPassword) return std::nullopt;
        return OnPassword(table);
    };

    ADOConnection1.LoginPrompt = false;
    ADOConnection1.Provider = kJetProvider;
    ADOTable.SetConnection(&ADOConnection1);
    ADOCommand.Connection = &ADOConnection1;
    // Names go into the statements verbatim; a field name holding ":name"
    // must not be taken for a parameter marker.
    ADOCommand.ParamCheck = false;

    // ConnectMsAccess finds the %s and replaces it, without printf, so a % in the path has no
    // special meaning.
    FAccessConnectionString =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Persist Security Info=False";
}

TConverter::~TConverter() {
    ADOTable.Close();
    ADOConnection1.Close();
    BDETable.Close();
    BDEDatabase.Close();
}

void TConverter::ConnectParadox(TStringList& tableNames) {
    // Thrown before the list is cleared: without BDE the caller's names stay as they were, while a
    // failing Open leaves them empty.
    if (!CheckBDEInstalled()) throw Exception("Borland Database Engine (BDE) not detected.");
    tableNames.Clear();
    BDEDatabase.Close();
    BDEDatabase.SetParamValue("PATH", ParadoxFolder);
    BDEDatabase.Open();
    BDEDatabase.GetTableNames(tableNames, false);
}

void TConverter::DisconnectParadox() {
    BDETable.Close();
    BDEDatabase.Close();
}

bool TConverter::SourceConnected() const { return BDEDatabase.Connected(); }

void TConverter::SetSourceCodePage(int codePage) {
    BDEDatabase.SetParamValue("CODEPAGE", std::to_string(codePage));
}

void TConverter::AddSourcePassword(const std::string& password) {
    BDEDatabase.AddPassword(password);
}

TTablePlan TConverter::PlanTable(const std::string& name) {
    struct Closer {
        TTable& Table;
        ~Closer() { Table.Close(); }
    } closer{BDETable};
    TTablePlan plan;
    try {
        CheckStatementName(name, "table", name);
        // Nothing else here opens BDETable or fills FPrimaryKey and FTableIndexes, so the reads
        // below have to come after this call.
        plan.Create = CreateTableSQL(name, true);
    } catch (...) {
        plan.Failure = FailureMessage(std::current_exception());
        // The failure can come before or after the table was opened; if it is open, its fields and
        // indexes still go into the plan beside the failure text.
        plan.Opened = BDETable.Active();
        if (plan.Opened) {
            plan.Fields = BDETable.FieldDefs();
            plan.Indexes = BDETable.IndexDefs();
        }
        return plan;
    }
    plan.Opened = true;
    plan.Fields = BDETable.FieldDefs();
    plan.Indexes = BDETable.IndexDefs();
    plan.Rows = BDETable.RecordCount();
    plan.Warnings = BDETable.Warnings();
    plan.PrimaryKey = FPrimaryKey;
    plan.IndexStatements.assign(FTableIndexes.begin(), FTableIndexes.end());
    plan.Carried = CarriedChecksOf(name);
    if (CreateRelationships) {
        try {
            // Unreadable references do not fail the plan: their message goes to ReferencesFailure
            // and Failure stays unset.
            plan.References = BDETable.References();
        } catch (const Exception& E) {
            plan.ReferencesFailure = E.what();
        }
    }
    return plan;
}

void TConverter::CheckConnected() const {
    if (!BDEDatabase.Connected()) throw Exception("Not connected with a Paradox database.");
}

void TConverter::ConnectMsAccess() {
    FAdoTables.Clear();
    ADOConnection1.Close();
    std::string connection = FAccessConnectionString;
    const size_t at = connection.find("%s");
    if (at != std::string::npos) connection.replace(at, 2, ConnectionStringValue(AccessDB));
    ADOConnection1.ConnectionString = connection;
    ADOConnection1.SetReplaceUnmappable(ReplaceUnmappable);
    ADOConnection1.Open();
    ADOConnection1.GetTableNames(FAdoTables, false);
}

void TConverter::CreateAccessDB() { CreateJetDatabase(AccessDB); }

int TConverter::RunConversion(const std::vector<std::string>& tableNames) {
    CheckConnected();
    ConnectMsAccess();
    // Declared once the target is open, so it closes it after the relationship steps below, and
    // also when one of them throws.
    ConnectionCloser closer{ADOConnection1};
    FReferences.clear();
    FRunTables.Clear();
    FDroppedRelationships.clear();
    FStopped = false;
    FRunNames.Clear();
    for (const std::string& name : tableNames) FRunNames.Add(name);
    TStringList converted;
    int Count = 0;
    for (const std::string& name : tableNames) {
        if (StopRequested && StopRequested()) {
            FStopped = true;
            break;
        }
        try {
            if (OnTableStart) OnTableStart(name);
            ConvertTable(name);
            converted.Add(name);
            ++Count;
        } catch (...) {
            // Whatever stopped the table (the engine, the platform: memory
            // running out) ends that table only.
            if (OnTableFailed) OnTableFailed(FailureMessage(std::current_exception()));
        }
        // Catches a stop raised while the table was being converted.
        if (FStopped) break;
    }
    FRunNames.Clear();
    // New relationships come first, so that RestoreRelationships finds the ones made again and
    // skips them. A stop or a failed table does not bypass these steps.
    if (CreateRelationships) CreateRunRelationships(converted);
    RestoreRelationships();
    if (Count > 0 && OnMessage) {
        char text[64];
        std::snprintf(text, sizeof text, "%d tables converted to Microsoft Access", Count);
        OnMessage(text);
    }
    return Count;
}

std::string FailureMessage(const std::exception_ptr& failure) {
    try {
        // Rethrowing lets the catch clauses sort the failure by type, with std::bad_alloc ahead of
        // its base std::exception, which would otherwise take it. The pointer must hold an
        // exception; a null one is undefined behaviour here.
        std::rethrow_exception(failure);
    } catch (const Exception& E) {
        return E.what();
    } catch (const std::bad_alloc&) {
        return "There is not enough memory to go on with this table.";
    } catch (const std::exception& E) {
        return std::string("An unexpected failure occurred: ") + E.what();
    } catch (...) {
        return "An unknown failure occurred.";
    }
}

void TConverter::DropRelationshipsOf(const std::string& table) {
    std::vector<TRelationDef> existing;
    ADOConnection1.GetRelationships(existing);
    for (const TRelationDef& r : existing) {
        if (!SameObjectName(r.Table, table) && !SameObjectName(r.ParentTable, table)) continue;
        ADOCommand.SetCommandText(DropRelationshipSQL(r));
        ADOCommand.Execute();
        // Noted only after the drop went through, so one that is still in place is not restored.
        FDroppedRelationships.push_back(r);
    }
}

void TConverter::RestoreRelationships() {
    std::vector<TRelationDef> dropped;
    // The swap empties the member, so a second call does not restore the same ones again.
    dropped.swap(FDroppedRelationships);
    if (dropped.empty()) return;
    std::vector<TRelationDef> existing;
    TStringList tables, taken;
    try {
        ADOConnection1.GetRelationships(existing);
        ADOConnection1.GetTableNames(tables, false);
    } catch (const Exception& E) {
        for (const TRelationDef& r : dropped)
            if (OnWarning) OnWarning(r.Table, RelationshipLostWarning(r, E.what()));
        return;
    }
    for (const TRelationDef& r : existing) taken.Add(r.Name);
    for (TRelationDef r : dropped) {
        // The run may have made it again from the source's references.
        bool back = false;
        for (const TRelationDef& e : existing) back |= SameRelationship(r, e);
        if (back) continue;
        try {
            if (!r.Enforced)
                throw Exception(
                    "it did not enforce referential integrity, and Tabhaul makes "
                    "only relationships that do");
            for (const std::string& table : {r.Table, r.ParentTable})
                if (tables.IndexOf(table) < 0)
                    throw Exception("table " + table + " is no longer in the database");
            // The name may have gone to a relationship created in this run; a new one is then made
            // and added to taken, so that later ones avoid it.
            if (taken.IndexOf(r.Name) >= 0)
                r.Name = RelationshipName(r.ParentTable, r.Table, taken);
            ADOCommand.SetCommandText(AddRelationshipSQL(r));
            ADOCommand.Execute();
            taken.Add(r.Name);
        } catch (const Exception& E) {
            if (OnWarning) OnWarning(r.Table, RelationshipLostWarning(r, E.what()));
        }
    }
}

void TConverter::CreateRunRelationships(const TStringList& converted) {
    std::vector<TRelationDef> existing;
    ADOConnection1.GetRelationships(existing);
    TStringList taken;
    for (const TRelationDef& r : existing) taken.Add(r.Name);
    // Each one is created in its own try, so a refusal costs that relationship only. taken holds
    // the names already in the database.
    for (const TRelationDef& r : RelationshipsAmong(FReferences, converted, taken)) {
        try {
            ADOCommand.SetCommandText(AddRelationshipSQL(r));
            ADOCommand.Execute();
        } catch (const Exception& E) {
            if (OnWarning)
                OnWarning(r.Table, "relationship " + r.Name + " to " + r.ParentTable +
                                       " not created: " + E.what());
        }
    }
}
