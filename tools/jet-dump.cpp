// jet-dump FILE.mdb [--system]: prints every table of a Jet 4 database as JSON
// lines: one object line per table (name, type, columns, indexes, row count),
// then one array line per row with the values in column order. System tables
// are included with --system. The file is opened for reading only.
//
// jet-dump --definition FILE.mdb [TABLE]: prints the stored definition of
// TABLE (of every user table when none is named) as "key = value" lines:
// the definition's fields, its catalog row and properties, its permission
// rows (see jet/Definition.h).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "db/Exception.h"
#include "db/ProcessSignals.h"
#include "db/Variant.h"
#include "jet/Database.h"
#include "jet/Definition.h"
#include "jet/text/ExtendedDate.h"
#include "tools/DumpFormat.h"

namespace {

std::string Value(const Variant& v, const jet::ColumnDef& c) {
    switch (v.GetKind()) {
        case Variant::Kind::Null:
            return "null";
        case Variant::Kind::Integer:
            return std::to_string(v.AsInteger());
        case Variant::Kind::Double:
            return JsonNumber(v.AsFloat());
        case Variant::Kind::Currency:
            return FormatCurrency(v.AsCurrency());
        case Variant::Kind::DateTime:
            return JsonString(FormatDateTime(DecodeDateTime(v.AsDateTime())));
        case Variant::Kind::Boolean:
            return v.AsBoolean() ? "true" : "false";
        case Variant::Kind::Text:
            // Numeric values arrive as their exact decimal text.
            if (c.Type == jet::ColumnType::Numeric) return v.AsString();
            if (c.Type == jet::ColumnType::DateExt)
                return JsonString(jet::ExtendedDateShown(v.AsString()));
            return JsonString(v.AsString());
        case Variant::Kind::Bytes: {
            TBytes b = v.AsBytes();
            return JsonBinary(b.data(), b.size());
        }
    }
    return "null";
}

std::string TableLine(const jet::TableDef& def, const jet::PropertyBlob& properties,
                      const std::string& name, const std::string& type, size_t rows) {
    std::string s =
        "{\"table\": " + JsonString(name) + ", \"type\": " + JsonString(type) + ", \"columns\": [";
    std::vector<const jet::ColumnDef*> columns = def.OrderedColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const jet::ColumnDef& c = *columns[i];
        s += (i ? ", " : "") + std::string("{\"name\": ") + JsonString(c.Name) +
             ", \"type\": " + JsonString(c.SqlType()) + ", \"nullable\": " +
             (c.IsNullable() && !properties.IsRequired(c.Name) ? "true" : "false");
        // A calculated column: the formula Access computes its values by.
        if (c.IsCalculated()) {
            const jet::PropertyBlock* block = properties.Column(c.Name);
            const jet::StoredProperty* expression = block ? block->Find("Expression") : nullptr;
            s += ", \"calculated\": " +
                 (expression ? JsonString(expression->Decoded().AsString()) : std::string("true"));
        }
        s += "}";
    }
    s += "], \"indexes\": [";
    for (size_t i = 0; i < def.LogicalIndexes.size(); ++i) {
        const jet::LogicalIndexDef& ix = def.LogicalIndexes[i];
        const jet::RealIndexDef& real = def.RealIndexes[ix.RealIndex];
        s +=
            (i ? ", " : "") + std::string("{\"name\": ") + JsonString(ix.Name) + ", \"columns\": [";
        for (size_t k = 0; k < real.Columns.size(); ++k) {
            const jet::ColumnDef* c = def.ColumnByNumber(real.Columns[k].Number);
            s += (k ? ", " : "") + std::string("{\"name\": ") + JsonString(c ? c->Name : "?") +
                 ", \"descending\": " + (real.Columns[k].Ascending ? "false" : "true") + "}";
        }
        s += std::string("], \"unique\": ") + (real.IsUnique() ? "true" : "false") +
             ", \"primary\": " + (ix.IsPrimary() ? "true" : "false") + "}";
    }
    s += "], \"rows\": " + std::to_string(rows) + "}";
    return s;
}

// Lines kept in memory up to a limit, then in an unnamed temporary file
// (tmpfile: removed however the program ends).
class RowSpool {
  public:
    ~RowSpool() {
        if (FFile) std::fclose(FFile);
    }
    void Add(const std::string& line) {
        ++FCount;
        if (!FFile && FHeld.size() + line.size() <= kInMemory) {
            FHeld += line;
            return;
        }
        if (!FFile) {
            FFile = std::tmpfile();
            if (!FFile) throw Exception("cannot make a temporary file for the rows");
            Put(FHeld);
            FHeld.clear();
            FHeld.shrink_to_fit();
        }
        Put(line);
    }
    size_t Count() const { return FCount; }
    void CopyTo(std::ostream& out) {
        if (!FFile) {
            out << FHeld;
            return;
        }
        if (std::fflush(FFile) != 0 || std::fseek(FFile, 0, SEEK_SET) != 0)
            throw Exception("cannot read back the temporary file of the rows");
        std::vector<char> buffer(size_t(1) << 16);
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), FFile)) > 0)
            out.write(buffer.data(), std::streamsize(n));
        if (std::ferror(FFile)) throw Exception("cannot read back the temporary file of the rows");
    }

  private:
    static constexpr size_t kInMemory = size_t(4) << 20;
    void Put(const std::string& s) {
        if (std::fwrite(s.data(), 1, s.size(), FFile) != s.size())
            throw Exception("cannot write the temporary file of the rows (disk full?)");
    }
    std::FILE* FFile = nullptr;
    std::string FHeld;
    size_t FCount = 0;
};

}  // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    const char* const usage =
        "usage: jet-dump FILE.mdb [--system]\n       jet-dump --definition FILE.mdb [TABLE]\n";
    std::string path, table;
    bool system = false, definition = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--system")
            system = true;
        else if (a == "--definition")
            definition = true;
        else if (path.empty() && !a.empty() && a[0] != '-')
            path = a;
        else if (definition && table.empty() && !a.empty() && a[0] != '-')
            table = a;
        else {
            std::cerr << usage;
            return 2;
        }
    }
    if (path.empty() || (definition && system)) {
        std::cerr << usage;
        return 2;
    }
    try {
        jet::Database db(path, jet::PageFile::Mode::ReadOnly);
        if (definition) {
            std::vector<std::string> tables;
            if (!table.empty())
                tables.push_back(table);
            else
                for (const jet::SchemaTable& t : db.TablesSchema())
                    if (t.TableType == "TABLE") tables.push_back(t.TableName);
            for (const std::string& name : tables)
                for (const auto& [key, value] : jet::DescribeDefinition(db, name))
                    std::cout << key << " = " << value << '\n';
            return 0;
        }
        for (const jet::SchemaTable& t : db.TablesSchema()) {
            bool wanted =
                t.TableType == "TABLE" ||
                (system && (t.TableType == "SYSTEM TABLE" || t.TableType == "ACCESS TABLE"));
            if (!wanted) continue;
            // The table's line, which counts the rows, comes before them:
            // the rows wait in a temporary file, so that a table of any
            // size is dumped in the same memory.
            jet::TableReader reader(db, t.TableName);
            RowSpool rows;
            std::string line;
            while (reader.Next()) {
                line = "[";
                const auto& values = reader.Values();
                for (size_t i = 0; i < values.size(); ++i) {
                    if (i) line += ", ";
                    line += Value(values[i], *reader.Columns()[i]);
                }
                line += "]\n";
                rows.Add(line);
            }
            jet::PropertyBlob properties;
            if (const jet::CatalogObject* o = db.GetCatalog().FindTable(t.TableName))
                properties = db.ReadProperties(*o);
            std::cout << TableLine(reader.Def(), properties, reader.Name(), t.TableType,
                                   rows.Count())
                      << '\n';
            rows.CopyTo(std::cout);
        }
    } catch (const Exception& e) {
        std::cout.flush();
        std::cerr << "jet-dump: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
