// The source table component: a Paradox table of the folder its TDatabase has
// open, named without extension. Open stands on the first record; Next moves
// forward in the table's own order; Fields(i) gives the current record's
// values, and blob fields a read stream on their content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/Field.h"
#include "db/FieldDef.h"
#include "db/FieldValidity.h"
#include "db/IndexDef.h"
#include "db/RelationDef.h"

namespace paradox {
class Table;
}
class TDatabase;

class TTable {
  public:
    explicit TTable(TDatabase* database = nullptr);
    ~TTable();
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;

    TDatabase* Database() const { return FDatabase; }
    void SetDatabase(TDatabase* database);  // refused while open

    const std::string& TableName() const { return FTableName; }
    // Refused while open unless the name is the current one.
    void SetTableName(const std::string& name);

    bool Active() const { return FTable != nullptr; }
    void Open();   // throws Exception from the engine: missing, damaged, protected table
    void Close();  // harmless when closed

    // Definitions; Update* reads them from the table (opening it briefly when closed).
    const std::vector<TFieldDef>& FieldDefs() const { return FFieldDefs; }
    const std::vector<TIndexDef>& IndexDefs() const { return FIndexDefs; }
    void UpdateFieldDefs();
    void UpdateIndexDefs();
    // The open table's validity checks (its .VAL), one per field in field
    // order; empty when closed, without a .VAL or with one that could not be
    // read (see Warnings).
    const std::vector<TFieldValidity>& Validity() const;
    // What the engine left out while opening the table (an index file or
    // validity checks it could not read), one line each naming the file and
    // the fault; empty when closed.
    const std::vector<std::string>& Warnings() const { return FWarnings; }
    // The open table's references to parent tables (its referential
    // integrity). Throws when they cannot be read; the table stays usable.
    std::vector<TRelationDef> References() const;

    void First();
    void Next();
    bool Eof() const;  // true when closed
    // The number of records of the open table (0 when closed).
    int64_t RecordCount() const;

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField& Fields(int index);
    TField* FindField(const std::string& name);  // ignoring case; nullptr when absent
    std::unique_ptr<TBlobStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

    // The engine's table while open (for tools and tests).
    const paradox::Table* EngineTable() const { return FTable.get(); }

  private:
    class FieldImpl;
    void RequireOpen(const char* what) const;
    std::unique_ptr<paradox::Table> OpenEngineTable() const;

    TDatabase* FDatabase = nullptr;
    std::string FTableName;
    std::unique_ptr<paradox::Table> FTable;
    std::vector<TFieldDef> FFieldDefs;
    std::vector<TIndexDef> FIndexDefs;
    std::vector<std::string> FWarnings;
    std::vector<std::unique_ptr<TField>> FFields;
};
