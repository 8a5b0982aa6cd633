/*
 * Appends rows to a table through the engine's appender. Open builds one field per column, Insert
 * makes the shared record pending, fields and blob streams put values into it, and Post hands
 * those values to the appender. The table owns the record and the streams refer to it weakly,
 * storing their bytes only on release. A stream must therefore be released before Post for its
 * data to reach the row.
 */
#include "components/AdoTable.h"

#include <algorithm>
#include <cstring>

#include "components/MemoryReadStream.h"
#include "components/ObjectNames.h"
#include "components/StringList.h"
#include "db/Exception.h"
#include "db/Utf8.h"
#include "jet/Engine.h"

namespace {

// The field type the provider reports for each column type.
TFieldType FieldTypeOf(jet::ColumnType type) {
    // There is no default case, so a compiler can warn when a column type is added. Complex,
    // BigInt and DateExt leave the switch and are reported as ftUnknown.
    switch (type) {
        case jet::ColumnType::Boolean:
            return ftBoolean;
        case jet::ColumnType::Byte:
            return ftByte;
        case jet::ColumnType::Integer:
            return ftSmallint;
        case jet::ColumnType::Long:
            return ftInteger;
        case jet::ColumnType::Currency:
            return ftCurrency;
        case jet::ColumnType::Single:
            return ftSingle;
        case jet::ColumnType::Double:
            return ftFloat;
        case jet::ColumnType::DateTime:
            return ftDateTime;
        case jet::ColumnType::Binary:
            return ftVarBytes;
        case jet::ColumnType::Text:
            return ftWideString;
        case jet::ColumnType::Ole:
            return ftBlob;
        case jet::ColumnType::Memo:
            return ftWideMemo;
        case jet::ColumnType::Guid:
            return ftGuid;
        case jet::ColumnType::Numeric:
            return ftFMTBcd;
        case jet::ColumnType::Complex:
        case jet::ColumnType::BigInt:
        case jet::ColumnType::DateExt:
            break;
    }
    return ftUnknown;
}

// Collects the bytes; releasing the stream stores them in the record it was
// opened on, if that record is still pending (null when nothing was written).
class WriteStream : public TBlobStream {
  public:
    WriteStream(const std::shared_ptr<TADORecord>& record, size_t index, bool longText)
        : FRecord(record), FRow(record->Row), FIndex(index), FLongText(longText) {}
    ~WriteStream() override {
        std::shared_ptr<TADORecord> record = FRecord.lock();
        // The record object is reused, so its being alive is not enough. A stream opened on row 3
        // and released after Insert began row 4 finds a pending record, but with Row 4, and stores
        // nothing.
        if (!record || !record->Pending || record->Row != FRow || FIndex >= record->Values.size())
            return;
        if (!FWritten)
            record->Values[FIndex] = Variant();
        else if (FLongText)
            record->Values[FIndex] = Variant::FromText(record->Text.OfBytes(FBytes));
        else
            record->Values[FIndex] = Variant::FromBytes(std::move(FBytes));
        // Marks the row as changed, so that a following Insert posts it instead of dropping it.
        record->Modified = true;
    }
    int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
    size_t Read(uint8_t*, size_t) override {
        throw Exception("Cannot read from a blob stream opened for writing.");
    }
    void Write(const uint8_t* buffer, size_t count) override {
        // A write of no bytes does not count as writing, so the field still ends up null rather
        // than empty.
        if (count == 0) return;
        FBytes.insert(FBytes.end(), buffer, buffer + count);
        FWritten = true;
    }

  private:
    std::weak_ptr<TADORecord> FRecord;
    uint64_t FRow;
    size_t FIndex;
    bool FLongText;
    TBytes FBytes;
    bool FWritten = false;
};

}  // namespace

TADOField::TADOField(TADOTable& table, size_t index, std::string name, TFieldType type,
                     bool longText)
    : TField(std::move(name), type), FTable(table), FIndex(index), FLongText(longText) {}

Variant TADOField::Value() const {
    // Posted values stay in the record until the next Insert, but they no longer read back:
    // outside a pending row a field is null.
    if (!FTable.Inserting()) return Variant();
    return FTable.FRecord->Values[FIndex];
}

void TADOField::SetValue(const Variant& value) {
    // EditRecord throws when the table is closed or no row is pending, before anything is changed.
    TADORecord& record = FTable.EditRecord();
    // Bytes given to a MEMO column arrive as they do through a stream: one
    // character per byte, so that they are kept byte for byte and are never
    // taken for UTF-8.
    if (FLongText && value.GetKind() == Variant::Kind::Bytes)
        record.Values[FIndex] = Variant::FromText(record.Text.OfBytes(value.AsBytes()));
    else
        record.Values[FIndex] = value;
    record.Modified = true;
}

void TADOField::SetValue(Variant&& value) {
    // A named rvalue reference is an lvalue, so this calls the const overload, which does the byte
    // conversion, and does not recurse. Other values are moved below, which spares copying large
    // ones.
    if (FLongText && value.GetKind() == Variant::Kind::Bytes) return SetValue(value);
    TADORecord& record = FTable.EditRecord();
    record.Values[FIndex] = std::move(value);
    record.Modified = true;
}

std::unique_ptr<TBlobStream> TADOField::CreateBlobStream(TBlobStreamMode mode) {
    if (!IsBlob())
        throw Exception(FTable.Name + ": Field '" + FieldName() + "' is not a blob field.");
    if (mode == bmRead) {
        Variant v = Value();
        // A null value reads as an empty stream.
        return std::make_unique<TMemoryReadStream>(v.IsNull() ? TBytes() : v.AsBytes());
    }
    // Called only for its checks: without a pending row the caller gets an exception here, rather
    // than a stream whose bytes would be silently dropped on release.
    FTable.EditRecord();
    return std::make_unique<WriteStream>(FTable.FRecord, FIndex, FLongText);
}

TADOTable::TADOTable() = default;

TADOTable::~TADOTable() {
    Close();
    // Takes this table off the connection's list, which would otherwise keep a dangling pointer.
    if (FConnection) FConnection->UnregisterDataSet(this);
}

void TADOTable::SetConnection(TADOConnection* connection) {
    if (connection == FConnection) return;
    // The appender came from the old connection's engine, so the table closes before it changes
    // over. Setting the same connection again leaves an open table open.
    Close();
    if (FConnection) FConnection->UnregisterDataSet(this);
    FConnection = connection;
    if (FConnection) FConnection->RegisterDataSet(this);
}

void TADOTable::ConnectionDestroyed() {
    Close();
    // Clearing the pointer keeps this table's destructor from calling a connection that no longer
    // exists.
    FConnection = nullptr;
}

void TADOTable::Open() {
    if (Active()) return;
    if (!FConnection) throw Exception(Name + ": Missing Connection or ConnectionString.");
    if (TableName.empty()) throw Exception(Name + ": No table name specified.");
    if (!FConnection->Connected()) FConnection->Open();
    std::unique_ptr<jet::TableAppender> appender = FConnection->Engine().OpenTable(TableName);
    std::vector<std::unique_ptr<TADOField>> fields;
    const std::vector<jet::ColumnSpec>& columns = appender->Columns();
    for (size_t i = 0; i < columns.size(); ++i)
        fields.push_back(std::make_unique<TADOField>(*this, i, columns[i].Name,
                                                     FieldTypeOf(columns[i].Type),
                                                     columns[i].Type == jet::ColumnType::Memo));
    FFields = std::move(fields);
    FText = TStoredText(FConnection->Engine().TextCodePage());
    // Set last because Active() tests it: a throw at any earlier step leaves the table closed.
    FAppender = std::move(appender);
}

uint64_t TADOTable::ReplacedCharacters() const {
    // The count goes with the appender, so read it before Close.
    return FAppender ? FAppender->ReplacedCharacters() : 0;
}

void TADOTable::Close() {
    // Dropping the record makes the weak pointers of streams still open expire. References
    // obtained from Fields or FieldByName end here too, since the fields are destroyed next.
    FRecord.reset();
    FFields.clear();
    FAppender.reset();
}

void TADOTable::CheckActive() const {
    if (!Active()) throw Exception(Name + ": Cannot perform this operation on a closed dataset.");
}

TADORecord& TADOTable::EditRecord() {
    CheckActive();
    if (!Inserting()) throw Exception(Name + ": Dataset not in edit or insert mode.");
    return *FRecord;
}

void TADOTable::Insert() {
    CheckActive();
    // A pending row nobody changed is not posted but simply started afresh. If Post throws, no new
    // row is begun and the old one stays pending.
    if (Inserting() && FRecord->Modified) Post();
    // The record of the table, made at the first row, starts each row empty.
    if (!FRecord) {
        FRecord = std::make_shared<TADORecord>();
        FRecord->Text = FText;
    }
    TADORecord& record = *FRecord;
    record.Values.resize(FFields.size());
    for (Variant& v : record.Values) v = Variant();
    record.Modified = false;
    record.Pending = true;
    // Pending is true again for the new row, so only this number tells streams of the earlier row
    // that theirs is gone.
    ++record.Row;
}

void TADOTable::Post() {
    TADORecord& record = EditRecord();
    // Modified is not consulted: Insert followed directly by Post hands over a row of nulls.
    FAppender->Append(record.Values);
    record.Pending = false;
}

void TADOTable::Cancel() {
    if (FRecord) FRecord->Pending = false;
}

TField& TADOTable::Fields(int index) {
    CheckActive();
    if (index < 0 || index >= FieldCount())
        throw Exception(Name + ": List index out of bounds (" + std::to_string(index) + ").");
    return *FFields[static_cast<size_t>(index)];
}

// Exact spelling is tried over all fields first, so it also wins over an earlier name that differs
// only in letter case. A closed table has no fields and gives nullptr.
TField* TADOTable::FindField(const std::string& name) {
    // The copy loop asks for every field of every row, nearly always spelled
    // exactly as the column; only a miss pays for the case-folding compare.
    for (const auto& f : FFields)
        if (f->FieldName() == name) return f.get();
    for (const auto& f : FFields)
        if (SameObjectName(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField& TADOTable::FieldByName(const std::string& name) {
    TField* f = FindField(name);
    if (!f) throw Exception(Name + ": Field '" + name + "' not found.");
    return *f;
}
