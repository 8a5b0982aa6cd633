// Adding rows to one table (user or system) and removing them, with every
// index of the table kept current. A row is checked completely before any
// byte reaches the file: values (range, length, NOT NULL), nulls in keys that
// refuse them, and duplicate keys in unique indexes. Then, in this order,
// so that a failure part-way leaves a file that opens with every earlier row:
//
//   1. long values (pages nothing points at yet)
//   2. the row on a data page (a new page joins the table's usage maps
//      after it is written)
//   3. the row's index entries
//   4. the row count in the table definition
//
// Outside a statement, rows are committed to the file's rollback journal in
// batches (PageFile::RowDone): a process that ends part-way leaves the table
// with the rows of the batches committed before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/Variant.h"
#include "jet/catalog/PropertyBlob.h"
#include "jet/index/IndexBuilder.h"
#include "jet/index/IndexKey.h"
#include "jet/pages/Allocator.h"
#include "jet/pages/DataPageWriter.h"
#include "jet/records/RowEncoder.h"
#include "jet/records/TableDef.h"
#include "jet/text/Messages.h"

namespace jet {

class LongValueWriter;
class KeptIndexPages;

// A row read in table order (TableReader: by column number) rearranged into
// the stored column order TableWriter takes.
std::vector<Variant> InStoredOrder(const TableDef& def, const std::vector<const ColumnDef*>& order,
                                   const std::vector<Variant>& values);
// The value of the column named `name` in a row read in `order`.
const Variant& ValueOf(const std::vector<const ColumnDef*>& order,
                       const std::vector<Variant>& values, const std::string& name);

class TableWriter {
  public:
    // Reads the definition at `tdefPage`; `name` names the table in messages.
    TableWriter(PageFile& file, Allocator& allocator, uint32_t tdefPage, std::string name);
    ~TableWriter();

    const TableDef& Def() const { return FDef; }
    const std::string& Name() const { return FName; }
    // The table's index pages, once parsed, are kept in `kept` (which
    // outlives the writer) for the writers opened after this one.
    void KeepIndexPagesIn(KeptIndexPages& kept);
    // Refuses from now on a null in each column whose Required property is
    // set in `properties`, with Jet's message naming the field.
    void RequireColumns(const PropertyBlob& properties);

    // Text in an Access 97 (Jet 3) table is stored in the database's code
    // page. A character the code page cannot hold fails its row (the
    // default), with a message naming the field, the character and its
    // position; nothing of the row is written. With SetReplaceUnmappable(true)
    // each such character is written as '?' instead, and
    // ReplacedCharacters() counts them over the rows appended (a row that
    // fails for another reason adds nothing). Jet 4 text holds every
    // character: the count stays 0.
    void SetReplaceUnmappable(bool replace) { FEncoder.SetReplaceUnmappable(replace); }
    uint64_t ReplacedCharacters() const { return FReplaced; }

    // Appends one row; `values` follow Def().Columns. Returns the row
    // pointer. A null in the AutoNumber column is numbered (see AppendRow).
    // `check`, when given, runs once the values have been checked and
    // converted and before the keys are: a check of the row against other
    // tables (its parents) that may refuse it.
    uint32_t Append(const std::vector<Variant>& values, const std::function<void()>& check = {});
    // Removes the row at `pointer`, whose current values are `values`, from
    // the table and its indexes.
    void Remove(uint32_t pointer, const std::vector<Variant>& values);

    // The key of a row in real index `index` and whether the row has an entry
    // there (an index that ignores nulls leaves rows with null keys out).
    bool KeyOf(size_t index, const std::vector<Variant>& values, KeyBytes& key,
               bool& anyNull) const;

  private:
    struct Index;
    // byCheck: set when `check` is what refused the row.
    uint32_t AppendRow(const std::vector<Variant>& values, const std::function<void()>& check,
                       bool& byCheck);
    // KeyOf for a row: `autoNumber`, when given, stands in for the
    // AutoNumber column's value, and with `fields` (the row as the encoder
    // converted it) text columns take the UTF-16 units made there.
    bool RowKey(size_t index, const std::vector<Variant>& values, const Variant* autoNumber,
                const std::vector<EncodedField>* fields, KeyBytes& key, bool& anyNull) const;
    void WriteRowCount(uint32_t count);
    void WriteAutoNumber(uint32_t last);
    void WriteUniqueCount(size_t real, int change);
    std::vector<uint8_t> StoreLongValue(size_t column, const std::vector<uint8_t>& data,
                                        bool allowInline);

    PageFile& FFile;
    Allocator& FAllocator;
    std::string FName, FWhere;
    TableDef FDef;
    RowEncoder FEncoder;
    DataPageWriter FPages;
    std::vector<std::unique_ptr<Index>> FIndexes;
    std::vector<std::unique_ptr<LongValueWriter>>
        FLongValues;                      // per column, made when first needed
    std::vector<EncodedField> FFields;    // the row being appended, one per column; buffers reused
    std::vector<bool> FRequired;          // per column: its Required property is set
    std::vector<bool> FKeyText;           // per column: TEXT or MEMO in an index
    size_t FAutoNumberColumn = SIZE_MAX;  // the Long AutoNumber column, if the table has one
    uint64_t FReplaced = 0;               // characters written as '?' (SetReplaceUnmappable)
    // The appended row's index entries, one per index, and per index whether
    // the row has an entry there, brings a new key, and was inserted: kept
    // from row to row so that their memory is reused.
    std::vector<IndexEntry> FEntries;
    std::vector<bool> FHasEntry, FNewKey, FInserted;
};

}  // namespace jet
