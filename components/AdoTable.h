// TADOTable: a target table opened by name for appending rows. Insert starts
// an empty record held here; field values are set through FieldByName or
// Fields; Post writes the record to the file at once; Close discards a record
// that was not posted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/AdoConnection.h"
#include "components/Field.h"
#include "components/StoredText.h"
#include "db/Variant.h"

namespace jet {
class TableAppender;
}

class TADOTable;

// The record being inserted: one per open table, reused row after row.
// Blob streams hold it weakly with the number of the row they were opened
// on, so a stream released after its row was posted or dropped, or after
// the table closed, finds its row gone and does nothing.
struct TADORecord {
    std::vector<Variant> Values;
    bool Modified = false;
    bool Pending = false;  // a row is being inserted
    uint64_t Row = 0;      // counts the rows begun
    TStoredText Text;      // how the target holds the text given to it
};

class TADOField : public TField {
  public:
    TADOField(TADOTable& table, size_t index, std::string name, TFieldType type, bool longText);

    Variant Value() const override;
    void SetValue(const Variant& value) override;
    void SetValue(Variant&& value) override;
    std::unique_ptr<TBlobStream> CreateBlobStream(TBlobStreamMode mode) override;

  private:
    TADOTable& FTable;
    size_t FIndex;
    bool FLongText;  // a MEMO column: stream bytes arrive as single-byte characters
};

class TADOTable : public TADODataSet {
  public:
    TADOTable();
    ~TADOTable() override;
    TADOTable(const TADOTable&) = delete;
    TADOTable& operator=(const TADOTable&) = delete;

    std::string Name = "ADOTable";  // the component's name, which messages start with
    std::string TableName;

    void SetConnection(TADOConnection* connection);
    TADOConnection* Connection() const { return FConnection; }

    void Open();
    void Close() override;  // discards an unposted record; harmless when closed
    bool Active() const { return FAppender != nullptr; }

    // Starts a new, empty record. A modified record still pending is posted first.
    void Insert();
    // Writes the pending record as one new row. On failure the record stays
    // pending, so it can be corrected or discarded by Close.
    void Post();
    // Drops the pending record.
    void Cancel();
    bool Inserting() const { return FRecord && FRecord->Pending; }

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField& Fields(int index);
    // The field of that name, ignoring letter case; nullptr when there is none.
    TField* FindField(const std::string& name);
    // As FindField, but throws "<Name>: Field 'X' not found." when there is none.
    TField& FieldByName(const std::string& name);

    // Characters written as '?' into this table since it was opened (an
    // Access 97 target, TADOConnection::SetReplaceUnmappable); 0 when closed.
    uint64_t ReplacedCharacters() const;

    void ConnectionDestroyed() override;

  private:
    friend class TADOField;
    TADOConnection* FConnection = nullptr;
    std::unique_ptr<jet::TableAppender> FAppender;
    std::vector<std::unique_ptr<TADOField>> FFields;
    std::shared_ptr<TADORecord> FRecord;
    TStoredText FText;

    void CheckActive() const;
    TADORecord& EditRecord();
};
