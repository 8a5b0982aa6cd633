// One table's transfer: the optional DROP, the CREATE TABLE statement, the
// records appended one by one, then the indexes over the filled table.
#include <algorithm>
#include <vector>

#include "convert/Converter.h"
#include "convert/TableStatements.h"
#include "db/Exception.h"

namespace {

// Rows between two progress reports.
constexpr int64_t kProgressStep = 4096;

// Copies a blob's content from a read stream into a write stream: exactly
// the read stream's size, in pieces.
void CopyStream(TBlobStream& from, TBlobStream& to, const std::string& field) {
    int64_t left = from.Size();
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(left, 1 << 16)));
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(left, int64_t(buffer.size())));
        const size_t got = from.Read(buffer.data(), want);
        if (got == 0)
            throw Exception("Field " + field + ": the blob ended " + std::to_string(left) +
                            " bytes before its stated size");
        to.Write(buffer.data(), got);
        left -= static_cast<int64_t>(got);
    }
}

}  // namespace

void CopyFields(TTable& Source, TADOTable& Target) {
    for (int I = 0; I < Source.FieldCount(); ++I) {
        TField& SourceField = Source.Fields(I);
        TField* TargetField = Target.FindField(SourceField.FieldName());
        if (!TargetField)
            throw Exception(Target.Name + ": Field '" + SourceField.FieldName() + "' not found.");
        if (!SourceField.IsBlob()) {
            TargetField->SetValue(SourceField.Value());
        } else if (SourceField.DataType() == ftMemo || SourceField.DataType() == ftFmtMemo) {
            TargetField->SetValue(SourceField.Value());
        } else {
            std::unique_ptr<TBlobStream> BS = Source.CreateBlobStream(&SourceField, bmRead);
            std::unique_ptr<TBlobStream> BT = TargetField->CreateBlobStream(bmWrite);
            CopyStream(*BS, *BT, SourceField.FieldName());
            BS.reset();
            BT.reset();  // stores the bytes in the target field
        }
    }
}

std::string TConverter::CreateTableSQL(const std::string& ATableName) {
    BDETable.SetTableName(ATableName);
    BDETable.Open();
    BDETable.UpdateFieldDefs();
    BDETable.UpdateIndexDefs();
    return BuildCreateTableSQL(ATableName, BDETable.FieldDefs(), BDETable.IndexDefs(),
                               FTableIndexes, Schema);
}

TCarriedChecks TConverter::CarriedChecksOf(const std::string& ATableName) {
    if (!CarryValidity) return {};
    auto lookupSource = [this](const std::string& name) {
        // The name the folder lists it under, which is the name it converts under.
        TStringList names;
        BDEDatabase.GetTableNames(names, false);
        const int at = names.IndexOf(name);
        TLookupSource found{at >= 0 ? names[at] : name, ""};
        found.Converted = FRunNames.Count() == 0 || FRunNames.IndexOf(found.Table) >= 0;
        TTable lookup(&BDEDatabase);
        lookup.SetTableName(found.Table);
        lookup.UpdateFieldDefs();  // opens it briefly
        if (lookup.FieldDefs().empty()) throw Exception("table " + name + " has no fields");
        found.Column = lookup.FieldDefs()[0].Name;
        return found;
    };
    return CarryChecks(ATableName, BDETable.FieldDefs(), BDETable.Validity(), lookupSource);
}

void TConverter::ConvertTable(const std::string& ATableName) {
    // The table name is checked before the first statement that holds it.
    CheckStatementName(ATableName, "table", ATableName);
    // Two source tables whose names differ only in letter case (a folder on
    // a file system that tells them apart) are one table in Access: the
    // second would drop the first one's rows, converted moments before.
    const int earlier = FRunTables.IndexOf(ATableName);
    if (earlier >= 0)
        throw Exception("Table '" + ATableName + "' was not converted: table '" +
                        FRunTables[earlier] +
                        "' of this run has the same name in Microsoft Access, which does not "
                        "tell letter case apart.");
    if (Recreate && FAdoTables.IndexOf(ATableName) >= 0) {
        if (CreateRelationships) DropRelationshipsOf(ATableName);
        ADOCommand.SetCommandText("DROP TABLE [" + ATableName + "]");
        ADOCommand.Execute();
    }

    std::vector<std::string> warnings;
    std::vector<TRelationDef> references;
    TCarriedChecks carried;
    int64_t total = 0, done = 0;
    bool copying = false;
    try {
        ADOCommand.SetCommandText(CreateTableSQL(ATableName));
        carried = CarriedChecksOf(ATableName);
        ADOCommand.Execute();
        FRunTables.Add(ATableName);
        ADOTable.TableName = ATableName;
        ADOTable.Open();
        if (OnProgress) total = BDETable.RecordCount();
        copying = true;
        while (!BDETable.Eof()) {
            ADOTable.Insert();
            CopyFields(BDETable, ADOTable);
            ADOTable.Post();
            // Paradox kept the row: it stays, and is counted when it breaks
            // a rule the column will carry.
            for (TCarriedRule& rule : carried.Rules)
                if (BreaksRule(rule, BDETable.Fields(rule.Field).Value())) ++rule.Broken;
            BDETable.Next();
            if (OnProgress && ++done % kProgressStep == 0) OnProgress(ATableName, done, total);
        }
        copying = false;
        if (OnProgress) OnProgress(ATableName, done, total);
        warnings = BDETable.Warnings();
        warnings.insert(warnings.end(), carried.Warnings.begin(), carried.Warnings.end());
        for (const std::string& w : BrokenRuleWarnings(carried.Rules)) warnings.push_back(w);
        if (CreateRelationships) {
            try {
                references = BDETable.References();
            } catch (const Exception& E) {
                warnings.push_back(std::string("references not read: ") + E.what());
            }
        }
    } catch (...) {
        if (copying && OnProgress) OnProgress(ATableName, done, total);
        BDETable.Close();
        ADOTable.Close();
        throw;
    }
    BDETable.Close();
    ADOTable.Close();

    for (const std::string& statement : FTableIndexes) {
        ADOCommand.SetCommandText(statement);
        ADOCommand.Execute();
    }
    // The rules come last, over rows that are all in.
    if (!carried.Properties.empty()) {
        try {
            ADOConnection1.SetColumnProperties(ATableName, carried.Properties);
            if (OnProperties) OnProperties(ATableName, carried.Properties);
        } catch (const Exception& E) {
            warnings.push_back(std::string("validity checks not carried over: ") + E.what());
        }
    }
    FReferences.insert(FReferences.end(), references.begin(), references.end());
    if (OnWarning)
        for (const std::string& w : warnings) OnWarning(ATableName, w);
}
