// One table's transfer: the optional DROP, the CREATE TABLE statement, the
// records appended one by one, then the indexes over the filled table.
#include <algorithm>
#include <vector>

#include "convert/Converter.h"
#include "convert/Relationships.h"
#include "convert/TableStatements.h"
#include "convert/Warnings.h"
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

// The source fields of a key; a field Access keeps no null for (a yes/no)
// is left out, as its blank value never reaches the key as blank.
std::vector<TField*> KeyFields(TTable& source, const std::vector<std::string>& keyFields) {
    std::vector<TField*> fields;
    for (const std::string& name : keyFields) {
        TField* f = source.FindField(name);
        if (f && f->DataType() != ftBoolean) fields.push_back(f);
    }
    return fields;
}

bool HasBlankKey(const std::vector<TField*>& keyFields) {
    return std::any_of(keyFields.begin(), keyFields.end(), [](TField* f) { return f->IsNull(); });
}

// `message` with every mention of the table being built given the table's name.
std::string WithTableName(std::string message, const std::string& building,
                          const std::string& name) {
    for (size_t at = message.find(building); at != std::string::npos;
         at = message.find(building, at + name.size()))
        message.replace(at, building.size(), name);
    return message;
}

}  // namespace

std::string RowFailure(const std::string& message, int64_t row) {
    return message + " (row " + std::to_string(row) + " of the Paradox table)";
}

std::string UnmappableWarning(uint64_t characters, uint16_t codePage) {
    return std::to_string(characters) +
           (characters == 1 ? " character that code page " : " characters that code page ") +
           std::to_string(codePage) + " cannot hold " + (characters == 1 ? "was" : "were") +
           " written as \"?\"";
}

std::string BlankKeyWarning(const std::string& table, int64_t rows) {
    return std::to_string(rows) + (rows == 1 ? " row has" : " rows have") +
           " a blank key value, which a primary key cannot hold: every row was kept and " + table +
           "'s key fields became the unique index " + kPrimaryKeyIndexName +
           " in place of the primary key";
}

std::vector<TField*> PairFields(TTable& Source, TADOTable& Target) {
    std::vector<TField*> targets;
    for (int I = 0; I < Source.FieldCount(); ++I) {
        const std::string& name = Source.Fields(I).FieldName();
        TField* TargetField = Target.FindField(name);
        if (!TargetField) throw Exception(Target.Name + ": Field '" + name + "' not found.");
        targets.push_back(TargetField);
    }
    return targets;
}

void CopyFields(TTable& Source, const std::vector<TField*>& Targets) {
    for (size_t I = 0; I < Targets.size(); ++I) {
        TField& SourceField = Source.Fields(int(I));
        TField& TargetField = *Targets[I];
        if (!SourceField.IsBlob() || SourceField.DataType() == ftMemo ||
            SourceField.DataType() == ftFmtMemo) {
            TargetField.SetValue(SourceField.Value());
        } else {
            std::unique_ptr<TBlobStream> BS = Source.CreateBlobStream(&SourceField, bmRead);
            std::unique_ptr<TBlobStream> BT = TargetField.CreateBlobStream(bmWrite);
            CopyStream(*BS, *BT, SourceField.FieldName());
            BS.reset();
            BT.reset();  // stores the bytes in the target field
        }
    }
}

void CopyFields(TTable& Source, TADOTable& Target) {
    CopyFields(Source, PairFields(Source, Target));
}

std::string TConverter::CreateTableSQL(const std::string& ATableName, bool keyAfterRows) {
    FPrimaryKey.clear();
    BDETable.SetTableName(ATableName);
    BDETable.Open();
    BDETable.UpdateFieldDefs();
    BDETable.UpdateIndexDefs();
    TSchemaOptions options = Schema;
    options.PrimaryKeyClause = !keyAfterRows;
    std::string sql = BuildCreateTableSQL(ATableName, BDETable.FieldDefs(), BDETable.IndexDefs(),
                                          FTableIndexes, options);
    if (keyAfterRows) FPrimaryKey = PrimaryKeyFields(BDETable.IndexDefs());
    return sql;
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
    // A table the target already holds is built whole under a name of its
    // own and swapped in only when complete: a table that fails (a refused
    // row or index, a full disk) leaves the previous one as it was.
    const bool replacing = Recreate && FAdoTables.IndexOf(ATableName) >= 0;
    const std::string building = replacing ? BuildingName() : ATableName;

    std::vector<std::string> warnings;
    std::vector<TRelationDef> references;
    TCarriedChecks carried;
    int64_t total = 0, done = 0, posted = 0, blankKeys = 0;
    bool copying = false, created = false;
    try {
        // The primary key is built once the rows are in, as the other
        // indexes are: Paradox keeps a record whose key is blank, which a
        // primary key would refuse, and whether one is there is known only
        // after every record has been read.
        std::string create = CreateTableSQL(ATableName, true);
        // Every name of the table (table, fields, indexes) is checked here,
        // before the first statement.
        CheckTableNames(ATableName, BDETable.FieldDefs(), BDETable.IndexDefs());
        if (replacing) {
            TSchemaOptions options = Schema;
            options.PrimaryKeyClause = false;
            create = BuildCreateTableSQL(building, BDETable.FieldDefs(), BDETable.IndexDefs(),
                                         FTableIndexes, options);
        }
        carried = CarriedChecksOf(ATableName);
        ADOCommand.SetCommandText(create);
        ADOCommand.Execute();
        created = true;
        if (!replacing) FRunTables.Add(ATableName);
        const std::vector<TField*> keyFields = KeyFields(BDETable, FPrimaryKey);
        ADOTable.TableName = building;
        ADOTable.Open();
        // Paired at the first row, so that an empty table fails nowhere it
        // did not before.
        std::vector<TField*> targets;
        if (OnProgress) total = BDETable.RecordCount();
        copying = true;
        while (!BDETable.Eof()) {
            if (HasBlankKey(keyFields)) ++blankKeys;
            ADOTable.Insert();
            if (targets.empty()) targets = PairFields(BDETable, ADOTable);
            CopyFields(BDETable, targets);
            try {
                ADOTable.Post();
            } catch (const Exception& E) {
                // The engine names the column and the value; which record
                // it was is known here only.
                throw Exception(RowFailure(E.what(), posted + 1));
            }
            ++posted;
            // Paradox kept the row: it stays, and is counted when it breaks
            // a rule the column will carry.
            for (TCarriedRule& rule : carried.Rules)
                if (BreaksRule(rule, BDETable.Fields(rule.Field).Value())) ++rule.Broken;
            BDETable.Next();
            if (OnProgress && ++done % kProgressStep == 0) OnProgress(ATableName, done, total);
            if (StopRequested && !BDETable.Eof() && StopRequested()) {
                FStopped = true;
                throw Exception("Table " + ATableName + ": stopped after " +
                                std::to_string(posted) + " rows" +
                                (replacing ? "; the table the database held is kept as it was"
                                           : "; the rows copied are kept, without the indexes "
                                             "(run again to convert it whole)"));
            }
        }
        copying = false;
        if (OnProgress) OnProgress(ATableName, done, total);
        warnings = BDETable.Warnings();
        if (const uint64_t replaced = ADOTable.ReplacedCharacters())
            warnings.push_back(UnmappableWarning(replaced, ADOConnection1.TextCodePage()));
        warnings.insert(warnings.end(), carried.Warnings.begin(), carried.Warnings.end());
        for (const std::string& w : BrokenRuleWarnings(carried.Rules)) warnings.push_back(w);
        if (CreateRelationships) {
            try {
                references = BDETable.References();
            } catch (const Exception& E) {
                warnings.push_back(std::string("references not read: ") + E.what());
            }
        }
        BDETable.Close();
        ADOTable.Close();
        // A replacement gets its key and indexes before the swap, so that an
        // index the rows refuse leaves the previous table in place.
        if (replacing) {
            FinishTable(ATableName, building, blankKeys, carried, warnings);
            SwapInTable(building, ATableName);
            FRunTables.Add(ATableName);
        }
    } catch (...) {
        if (copying && OnProgress) OnProgress(ATableName, done, total);
        BDETable.Close();
        ADOTable.Close();
        if (!replacing) throw;
        if (created) DropBuildingTable(building);
        // The engine's message names the table it worked on: the user knows
        // it by its own name.
        throw Exception(
            WithTableName(FailureMessage(std::current_exception()), building, ATableName));
    }

    if (!replacing) FinishTable(ATableName, ATableName, blankKeys, carried, warnings);
    FReferences.insert(FReferences.end(), references.begin(), references.end());
    for (const std::string& w : warnings) {
        const TWarningText plain = PlainWarning(w);
        if (OnWarningDetail) OnWarningDetail(ATableName, plain.Detail);
        if (OnWarning) OnWarning(ATableName, plain.Text);
    }
}

std::string TConverter::BuildingName() {
    // A leading "~" keeps the table out of Access's list of tables while it
    // is being built; a number makes it a name the target does not hold now
    // (a table left by a killed run, or one that could not be removed, is
    // passed over). Each name is asked on its own: listing every table for
    // each table built would make a run of many tables cost more per table.
    for (int n = 1;; ++n) {
        const std::string name = "~TabhaulNew" + std::to_string(n);
        if (!ADOConnection1.NameTaken(name)) return name;
    }
}

void TConverter::SwapInTable(const std::string& building, const std::string& ATableName) {
    // The previous table's relationships go first (Jet refuses to drop a
    // table in one); they are made again at the end of the run.
    const size_t before = FDroppedRelationships.size();
    try {
        DropRelationshipsOf(ATableName);
        // The drop and the rename are one transaction.
        ADOConnection1.ReplaceTable(ATableName, building);
    } catch (...) {
        // The previous table is still there: its relationships come back now.
        std::vector<TRelationDef> dropped(FDroppedRelationships.begin() + long(before),
                                          FDroppedRelationships.end());
        FDroppedRelationships.resize(before);
        for (const TRelationDef& r : dropped) {
            try {
                ADOCommand.SetCommandText(AddRelationshipSQL(r));
                ADOCommand.Execute();
            } catch (const Exception& E) {
                if (OnWarning) OnWarning(r.Table, RelationshipLostWarning(r, E.what()));
            }
        }
        throw;
    }
}

void TConverter::DropBuildingTable(const std::string& building) {
    try {
        ADOCommand.SetCommandText("DROP TABLE [" + building + "]");
        ADOCommand.Execute();
    } catch (const Exception& E) {
        // The failure of the table is the message to show; the leftover is
        // named so that the user can remove it.
        if (OnWarning)
            OnWarning(building,
                      "the unfinished table " + building + " could not be removed: " + E.what());
    }
}

void TConverter::FinishTable(const std::string& ATableName, const std::string& table,
                             int64_t blankKeys, const TCarriedChecks& carried,
                             std::vector<std::string>& warnings) {
    if (!FPrimaryKey.empty()) {
        ADOCommand.SetCommandText(BuildPrimaryKeySQL(table, FPrimaryKey, blankKeys > 0));
        ADOCommand.Execute();
        if (blankKeys > 0) warnings.push_back(BlankKeyWarning(ATableName, blankKeys));
    }
    for (const std::string& statement : FTableIndexes) {
        ADOCommand.SetCommandText(statement);
        ADOCommand.Execute();
    }
    // The rules come last, over rows that are all in.
    if (!carried.Properties.empty()) {
        try {
            ADOConnection1.SetColumnProperties(table, carried.Properties);
            if (OnProperties) OnProperties(ATableName, carried.Properties);
        } catch (const Exception& E) {
            warnings.push_back(std::string("validity checks not carried over: ") + E.what());
        }
    }
}
