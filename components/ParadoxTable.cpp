/*
 * Presents one engine table as a dataset: Open has the database open the table, takes over its
 * definitions and warnings, and makes one field object per column. The fields hold no data; each
 * reads the current record of FTable when asked, so First and Next change what they return. FTable
 * is also the active state, and the table name or database can change only while it is null. The
 * table is attached to its database from Open to Close, so that disconnecting the database closes
 * it too.
 */
#include "components/ParadoxTable.h"

#include <algorithm>
#include <cstring>

#include "components/MemoryReadStream.h"
#include "components/ObjectNames.h"
#include "components/ParadoxDatabase.h"
#include "components/StringList.h"
#include "db/Exception.h"
#include "paradox/Table.h"

// A field of the open table: reads the current record through the engine.
class TTable::FieldImpl : public TField {
  public:
    FieldImpl(TTable& owner, int index, const TFieldDef& def)
        : TField(def.Name, def.DataType), FOwner(owner), FIndex(index) {}

    Variant Value() const override {
        // Eof is also true for a closed table, so this test keeps a null FTable from being used.
        if (FOwner.Eof()) return Variant();
        return FOwner.FTable->Value(FIndex);
    }
    // From the record's bytes: a text is not decoded to be found blank.
    bool IsNull() const override { return FOwner.Eof() || FOwner.FTable->IsNull(FIndex); }
    void SetValue(const Variant&) override {
        throw Exception("Field " + FieldName() + " of table " + FOwner.FTableName +
                        " is read-only");
    }
    std::unique_ptr<TBlobStream> CreateBlobStream(TBlobStreamMode mode) override {
        if (mode != bmRead)
            throw Exception("Field " + FieldName() + " of table " + FOwner.FTableName +
                            " is read-only");
        if (FOwner.Eof()) return std::make_unique<TMemoryReadStream>(std::vector<uint8_t>());
        // The stream owns its bytes, so it stays readable after the table moves on or closes.
        return std::make_unique<TMemoryReadStream>(FOwner.FTable->Bytes(FIndex));
    }

  private:
    // The owner holds its fields in FFields and cannot be copied, so this reference lasts as long
    // as the field does.
    TTable& FOwner;
    int FIndex;
};

TTable::TTable(TDatabase* database) : FDatabase(database) {}

TTable::~TTable() { Close(); }

void TTable::SetDatabase(TDatabase* database) {
    if (database == FDatabase) return;
    if (Active())
        throw Exception("Cannot change the database of table " + FTableName + " while it is open");
    FDatabase = database;
}

void TTable::SetTableName(const std::string& name) {
    if (name == FTableName) return;
    if (Active())
        throw Exception("Cannot change the table name from " + FTableName + " to " + name +
                        " while the table is open");
    FTableName = name;
}

std::unique_ptr<paradox::Table> TTable::OpenEngineTable() const {
    if (!FDatabase) throw Exception("Table " + FTableName + " has no database");
    if (FTableName.empty()) throw Exception("No table name given");
    // Connects the database when needed and leaves it connected, even when the call only refreshes
    // definitions.
    if (!FDatabase->Connected()) FDatabase->Open();
    return FDatabase->OpenTable(FTableName);
}

void TTable::Open() {
    if (Active()) return;
    // Held locally until the definitions are read: if one of these calls throws, the engine table
    // is released and this one stays closed.
    std::unique_ptr<paradox::Table> table = OpenEngineTable();
    FFieldDefs = table->FieldDefs();
    FIndexDefs = table->IndexDefs();
    FWarnings = table->Warnings();
    FTable = std::move(table);
    FFields.clear();
    // The index is both the position in FFields and the engine's column number, so the two must
    // keep the order of FFieldDefs.
    for (size_t i = 0; i < FFieldDefs.size(); ++i)
        FFields.push_back(std::make_unique<FieldImpl>(*this, static_cast<int>(i), FFieldDefs[i]));
    FDatabase->Attach(this);
}

void TTable::Close() {
    if (!Active()) return;
    // Pointers and references got from Fields or FindField end here. FFieldDefs and FIndexDefs are
    // kept, so the definitions can still be read when closed.
    FFields.clear();
    FWarnings.clear();
    FTable.reset();
    if (FDatabase) FDatabase->Detach(this);
}

void TTable::UpdateFieldDefs() {
    if (Active()) {
        FFieldDefs = FTable->FieldDefs();
        return;
    }
    // The temporary engine table lives until the end of this statement, long enough for its
    // definitions to be taken over. FTable is not touched, so the table still counts as closed.
    FFieldDefs = OpenEngineTable()->FieldDefs();
}

void TTable::UpdateIndexDefs() {
    if (Active()) {
        FIndexDefs = FTable->IndexDefs();
        return;
    }
    FIndexDefs = OpenEngineTable()->IndexDefs();
}

const std::vector<TFieldValidity>& TTable::Validity() const {
    // Static, because a reference is returned and must outlive the call.
    static const std::vector<TFieldValidity> none;
    return Active() ? FTable->Validity() : none;
}

void TTable::RequireOpen(const char* what) const {
    if (!Active())
        throw Exception(std::string("Cannot ") + what + ": table " + FTableName + " is not open");
}

void TTable::First() {
    RequireOpen("move to the first record");
    FTable->First();
    // An empty table is at its end at once, without a call to Next, so the warnings are refreshed
    // here too.
    if (FTable->Eof()) FWarnings = FTable->Warnings();
}

void TTable::Next() {
    RequireOpen("move to the next record");
    FTable->Next();
    // The end of the records can add a warning (a record count that differs).
    if (FTable->Eof()) FWarnings = FTable->Warnings();
}

bool TTable::Eof() const { return !Active() || FTable->Eof(); }

int64_t TTable::RecordCount() const {
    return Active() ? static_cast<int64_t>(FTable->CountRecords()) : 0;
}

TField& TTable::Fields(int index) {
    RequireOpen("read a field");
    if (index < 0 || index >= FieldCount())
        throw Exception("Field index " + std::to_string(index) + " out of range for table " +
                        FTableName);
    return *FFields[size_t(index)];
}

TField* TTable::FindField(const std::string& name) {
    // FFields is empty while closed, so the result is then nullptr, where Fields would throw.
    for (auto& f : FFields)
        if (SameObjectName(f->FieldName(), name)) return f.get();
    return nullptr;
}

std::unique_ptr<TBlobStream> TTable::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    RequireOpen("read a blob");
    if (!field) throw Exception("No field given for a blob stream on table " + FTableName);
    return field->CreateBlobStream(mode);
}

std::vector<TRelationDef> TTable::References() const {
    RequireOpen("read the references of");
    std::vector<TRelationDef> result;
    for (const paradox::TReference& r : FTable->References()) {
        TRelationDef d;
        d.Name = r.Name;
        // This table is the child side: ChildFields are its own columns, ParentFields those of
        // ParentTable.
        d.Table = FTableName;
        d.Fields = r.ChildFields;
        d.ParentTable = r.ParentTable;
        d.ParentFields = r.ParentFields;
        d.CascadeUpdate = r.CascadeUpdate;
        result.push_back(std::move(d));
    }
    return result;
}
