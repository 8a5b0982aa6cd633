// TADOTableReader: the rows of a target table read back, forward only and in
// the order they are stored, to check what a conversion wrote. The database
// is opened for reading only (a shared lock), so nothing may hold it open for
// writing at the time. One row is decoded at a time and pages come through
// the engine's bounded cache: memory stays flat whatever the table's size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/IndexDef.h"
#include "db/Variant.h"

namespace jet {
class Database;
class RowDecoder;
class TableScan;
class TableDef;
struct ColumnDef;
}  // namespace jet

class TADOTableReader {
  public:
    // Opens the database at `path`; throws the engine's message when it
    // cannot be read (missing, locked by a writer, not a Jet 4 file).
    explicit TADOTableReader(const std::string& path);
    ~TADOTableReader();
    TADOTableReader(const TADOTableReader&) = delete;
    TADOTableReader& operator=(const TADOTableReader&) = delete;

    // Opens a table by name (any letter case), before its first row; a table
    // that is not there fails with Jet's message. Closes the one open before.
    void Open(const std::string& tableName);
    void Close();
    bool Active() const { return FScan != nullptr; }
    // The code page the database stores text in (0: UCS-2, Jet 4 and ACE).
    uint16_t TextCodePage() const;

    // The table's columns in table order.
    int FieldCount() const { return static_cast<int>(FNames.size()); }
    const std::string& FieldName(int index) const;
    // The column of that name, compared as field names are (ignoring case);
    // -1 when there is none.
    int IndexOf(const std::string& name) const;

    // The open table's indexes (primary key, unique and plain ones; the
    // foreign-key indexes of relationships left out), each with its columns
    // in key order and ixPrimary / ixUnique as it has them.
    std::vector<TIndexDef> IndexDefs() const;

    // Moves to the next row; false after the last.
    bool Next();
    // The current row's value of a column (null before the first row).
    const Variant& Value(int index) const;

  private:
    std::unique_ptr<jet::Database> FDatabase;
    std::unique_ptr<jet::TableDef> FDef;
    std::vector<const jet::ColumnDef*> FColumns;
    std::vector<std::string> FNames;
    std::unique_ptr<jet::RowDecoder> FDecoder;
    std::unique_ptr<jet::TableScan> FScan;
    std::vector<Variant> FValues;
};
