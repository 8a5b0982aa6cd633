/*
 * Reads tables row by row from a database opened read-only. The constructor opens the file, which
 * stays open while Open switches from table to table. Next advances the scan and decodes the row
 * into FValues, which Value then serves by the same column index that FieldName and IndexOf use.
 */
#include "components/AdoTableReader.h"

#include "components/ObjectNames.h"
#include "components/StringList.h"
#include "db/Exception.h"
#include "jet/Database.h"

TADOTableReader::TADOTableReader(const std::string& path)
    : FDatabase(std::make_unique<jet::Database>(path, jet::PageFile::Mode::ReadOnly)) {}

uint16_t TADOTableReader::TextCodePage() const { return FDatabase->File().CodePage(); }

TADOTableReader::~TADOTableReader() = default;

void TADOTableReader::Open(const std::string& tableName) {
    // The previous table closes first, so asking for an unknown table leaves none open.
    Close();
    auto def = std::make_unique<jet::TableDef>(FDatabase->ReadTableDef(tableName));
    const std::string name = FDatabase->GetCatalog().FindTable(tableName)->Name;
    FColumns = def->OrderedColumns();
    for (const jet::ColumnDef* c : FColumns) FNames.push_back(c->Name);
    FDecoder = std::make_unique<jet::RowDecoder>(*def, &FDatabase->File(),
                                                 FDatabase->File().Path() + ": table " + name);
    FScan = std::make_unique<jet::TableScan>(FDatabase->File(), *def, name);
    // Sized in advance, so that before the first Next each column reads as null rather than out of
    // range.
    FValues.assign(FColumns.size(), Variant());
    // Moving the pointer leaves the definition at its address, which the decoder and the scan were
    // built on.
    FDef = std::move(def);
}

void TADOTableReader::Close() {
    // The scan and decoder go before the definition they were built on.
    FScan.reset();
    FDecoder.reset();
    FDef.reset();
    FColumns.clear();
    FNames.clear();
    FValues.clear();
}

const std::string& TADOTableReader::FieldName(int index) const {
    if (index < 0 || index >= FieldCount())
        throw Exception("Column index " + std::to_string(index) + " out of range");
    return FNames[size_t(index)];
}

int TADOTableReader::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < FNames.size(); ++i)
        if (FNames[i] == name) return int(i);
    for (size_t i = 0; i < FNames.size(); ++i)
        if (SameObjectName(FNames[i], name)) return int(i);
    return -1;
}

std::vector<TIndexDef> TADOTableReader::IndexDefs() const {
    if (!FDef) throw Exception("Cannot list indexes: no table is open");
    std::vector<TIndexDef> defs;
    for (const jet::LogicalIndexDef& li : FDef->LogicalIndexes) {
        // Indexes that stand for foreign keys are left out, and so is one whose RealIndex would
        // read past the end of RealIndexes.
        if (li.IsForeignKey() || li.RealIndex >= FDef->RealIndexes.size()) continue;
        const jet::RealIndexDef& real = FDef->RealIndexes[li.RealIndex];
        TIndexDef d;
        d.Name = li.Name;
        // Fields come out in key order, matched by column number and not by position: a key on
        // numbers 3 and 1 lists column 3's name first.
        for (const jet::IndexColumnDef& k : real.Columns)
            for (const jet::ColumnDef& c : FDef->Columns)
                if (c.Number == k.Number) d.Fields.push_back(c.Name);
        if (li.IsPrimary()) d.Options.insert(ixPrimary);
        // A primary key counts as unique whatever the real index's own flag says.
        if (li.IsPrimary() || real.IsUnique()) d.Options.insert(ixUnique);
        defs.push_back(std::move(d));
    }
    return defs;
}

bool TADOTableReader::Next() {
    if (!FScan) throw Exception("Cannot read a row: no table is open");
    // At the end of the table FValues is left alone and still holds the last row.
    if (!FScan->Next()) return false;
    // The unnamed view costs nothing to make; a row that cannot be decoded is
    // decoded again through the named one, so the message says where it is.
    try {
        FValues = FDecoder->Decode(FScan->RowBytes());
    } catch (const Exception&) {
        FValues = FDecoder->Decode(FScan->Row());
    }
    return true;
}

const Variant& TADOTableReader::Value(int index) const {
    if (index < 0 || index >= static_cast<int>(FValues.size()))
        throw Exception("Column index " + std::to_string(index) + " out of range");
    // The reference is to a slot that the next Next or Close replaces, so copy a value that must
    // outlive the row.
    return FValues[size_t(index)];
}
