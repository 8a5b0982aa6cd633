// Fuzzes the Jet write side through the engine. An input picks a template
// database (a new one written by the engine, or one of the Access-made
// fixture databases read at start-up), may flip a few of its bytes, and then
// decodes into a short program of statements and row batches:
//
//   byte 0       template (modulo the number loaded)
//   byte 1       0xC0 and above: (byte & 7) byte flips follow, each a 24-bit
//                offset and an XOR mask
//   then ops     one byte each (modulo 8), with their operands:
//                0 CREATE TABLE  1 CREATE INDEX  2 DROP TABLE
//                3 ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY
//                4 ALTER TABLE ... DROP CONSTRAINT  5 statement text as is
//                6, 7 a batch of rows through Engine::OpenTable/TableAppender:
//                     table, a length byte, then that many bytes of values
//
// Names come from small pools (so statements meet each other's tables and
// columns) or, for bytes from 0xF0, are taken from the input. Any Exception
// from the engine is an accepted answer. After every operation that
// succeeded, the file is read back with jet::Database/TableReader and every
// table's indexes are checked (jet/IndexCheck.h). On an unflipped template a
// problem the template did not already have, a read that throws, or a row
// count or appended text/binary value missing from the read-back aborts:
// that is a finding, as are crashes, sanitizer reports, hangs and leaks. A
// flipped template is damaged on purpose, so there only the engine's own
// robustness counts. `fuzz_jet_write -seeds=DIR` writes seed programs.
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Engine.h"
#include "jet/IndexCheck.h"
#include "jet/Relationships.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kTables[] = {"T0", "T1", "t0", "Table1", "Table2", "Table3", "MSysObjects"};
const char* const kColumns[] = {"c0",   "c1",       "c2",        "C0",       "id",
                                "data", "otherfk1", "CD_AGENTE", "RS_AGENTE"};
const char* const kIndexes[] = {"i0", "i1", "PrimaryKey", "I0"};
const char* const kRelations[] = {"r0", "r1", "R0"};
const char* const kTypes[] = {"TEXT",     "MEMO",     "BINARY",       "LONGBINARY", "NUMERIC",
                              "COUNTER",  "INTEGER",  "LONG",         "SMALLINT",   "BYTE",
                              "CURRENCY", "DATETIME", "YESNO",        "GUID",       "FLOAT",
                              "REAL",     "DECIMAL",  "AUTOINCREMENT"};
const char* const kTemplates[] = {"template-empty-v2000.mdb", "template-empty-v2003.mdb",
                                  "adox_jet4.mdb", "indexTestV2000.mdb", "compIndexTestV2003.mdb"};

struct Template {
    Bytes File;
    std::map<std::string, std::set<std::string>> Known;  // problems it has of itself
};

// The file each input is written to, in $TMPDIR (else /tmp) with the
// fuzzer's pid; removed at exit. The engine syncs the file at every close, so
// a TMPDIR in memory (/dev/shm) makes a campaign many times faster.
std::string TempDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

struct Scratch {
    std::string Path = TempDir() + "/jet_write_fuzz_" + std::to_string(::getpid()) + ".mdb";
    ~Scratch() { std::remove(Path.c_str()); }
};

const std::string& ScratchPath() {
    static const Scratch scratch;
    return scratch.Path;
}

// Reads the input front to back; past its end every byte is 0.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    bool Done() const { return FPos >= FSize; }
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    uint64_t Wide(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(Byte()) << (8 * i);
        return v;
    }
    // The next `length` bytes (as many as are left) as an input of their own.
    Input Part(size_t length) {
        size_t n = std::min(length, FSize - std::min(FPos, FSize));
        Input part(FData + FPos, n);
        FPos += n;
        return part;
    }
    std::string Text(size_t length) {
        std::string s;
        for (size_t i = 0; i < length; ++i) s += char(Byte());
        return s;
    }

  private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

template <size_t N>
std::string Pick(Input& in, const char* const (&pool)[N]) {
    uint8_t b = in.Byte();
    if (b < 0xF0) return "[" + std::string(pool[b % N]) + "]";
    return "[" + in.Text(in.Byte() % 24) + "]";  // raw: may hold anything, "]" included
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// JET_WRITE_TRACE=1 prints each operation and the engine's answer.
bool Trace() {
    static const bool trace = std::getenv("JET_WRITE_TRACE") != nullptr;
    return trace;
}

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

Bytes ReadWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

bool WriteWhole(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Every problem of every table of the file: index check results and read
// failures, by lower-case table name; rows per table.
struct ReadBack {
    std::map<std::string, std::set<std::string>> Problems;
    std::map<std::string, std::vector<std::vector<Variant>>> Rows;
    std::map<std::string, std::vector<std::string>> Columns;
};

ReadBack ReadFile(const std::string& path) {
    ReadBack out;
    try {
        jet::Database db(path, jet::PageFile::Mode::ReadOnly);
        (void)db.TablesSchema();
        (void)jet::ReadRelationships(db);
        for (const jet::CatalogObject& o : db.GetCatalog().Objects()) {
            if (o.Type != jet::format::kObjectTypeTable) continue;
            std::string key = Lower(o.Name);
            try {
                for (const std::string& p : jet::CheckTableIndexes(db, o.Name))
                    out.Problems[key].insert(p);
                jet::TableReader rows(db, o.Name);
                for (const jet::ColumnDef* c : rows.Columns()) out.Columns[key].push_back(c->Name);
                while (rows.Next()) out.Rows[key].push_back(rows.Values());
            } catch (const Exception& e) {
                out.Problems[key].insert(std::string("throws: ") + e.what());
            }
        }
    } catch (const Exception& e) {
        out.Problems[""].insert(std::string("throws: ") + e.what());
    }
    return out;
}

std::vector<Template>& Templates() {
    static std::vector<Template> templates;
    return templates;
}

void LoadTemplates() {
    const std::string path = ScratchPath();
    std::remove(path.c_str());
    try {
        jet::Engine::CreateDatabase(path);
        Templates().push_back({ReadWhole(path), {}});
    } catch (const Exception& e) {
        Finding(std::string("a new database cannot be created: ") + e.what());
    }
#ifdef TABHAUL_SHARED_DIR
    for (const char* name : kTemplates) {
        Bytes file = ReadWhole(std::string(TABHAUL_SHARED_DIR) + "/fixtures/mdb/" + name);
        if (!file.empty()) Templates().push_back({std::move(file), {}});
    }
#endif
    for (Template& t : Templates()) {
        if (!WriteWhole(path, t.File)) Finding("cannot write " + path);
        t.Known = ReadFile(path).Problems;
    }
    std::remove(path.c_str());
}

// What the program appended and expects to read back, by lower-case table name.
struct Expected {
    std::map<std::string, size_t> Count;  // rows
    std::map<std::string, std::vector<std::pair<std::string, Variant>>> Values;
};

void Check(const Template& t, Expected& expected, const std::string& after) {
    ReadBack r = ReadFile(ScratchPath());
    for (const auto& [table, problems] : r.Problems)
        for (const std::string& p : problems)
            if (!t.Known.count(table) || !t.Known.at(table).count(p))
                Finding("after " + after + ": table '" + table + "': " + p);
    for (const auto& [table, count] : expected.Count)
        if (r.Columns.count(table) && r.Rows[table].size() != count)
            Finding("after " + after + ": table '" + table + "' reads " +
                    std::to_string(r.Rows[table].size()) + " rows, " + std::to_string(count) +
                    " expected");
    for (const auto& [table, values] : expected.Values) {
        const std::vector<std::string>& columns = r.Columns[table];
        for (const auto& [column, value] : values) {
            bool found = false;
            for (size_t i = 0; i < columns.size() && !found; ++i)
                if (columns[i] == column)
                    for (const auto& row : r.Rows[table])
                        if (row[i] == value) found = true;
            if (!found)
                Finding("after " + after + ": a value appended to " + table + "." + column +
                        " does not read back");
        }
    }
}

std::string CreateTable(Input& in) {
    std::string sql = "CREATE TABLE " + Pick(in, kTables) + " (";
    int columns = 1 + in.Byte() % 6;
    for (int i = 0; i < columns; ++i) {
        if (i) sql += ", ";
        sql += Pick(in, kColumns) + " ";
        uint8_t type = in.Byte(), size = in.Byte(), flags = in.Byte();
        std::string name = kTypes[type % std::size(kTypes)];
        sql += name;
        if (name == "TEXT" || name == "BINARY") {
            if (!(flags & 0x40))
                sql += "(" + std::to_string(name == "BINARY" ? size * 2 : size) + ")";
        } else if (name == "NUMERIC" || name == "DECIMAL") {
            if (!(flags & 0x40))
                sql += "(" + std::to_string(size % 30) + "," + std::to_string(flags >> 4) + ")";
        }
        if (flags & 0x01) sql += " NOT NULL";
        if (flags & 0x02) sql += " WITH COMPRESSION";
        if (flags & 0x04) sql += " PRIMARY KEY";
        if (flags & 0x08) sql += " UNIQUE";
    }
    uint8_t keys = in.Byte();
    if (keys & 0x03) {
        sql += std::string(", CONSTRAINT ") + Pick(in, kIndexes) +
               ((keys & 0x03) == 1 ? " PRIMARY KEY (" : " UNIQUE (");
        int n = 1 + (keys >> 2) % 3;
        for (int i = 0; i < n; ++i) sql += (i ? ", " : "") + Pick(in, kColumns);
        sql += ")";
    }
    return sql + ")";
}

std::string CreateIndex(Input& in) {
    uint8_t flags = in.Byte();
    std::string sql = std::string("CREATE ") + (flags & 1 ? "UNIQUE " : "") + "INDEX " +
                      Pick(in, kIndexes) + " ON " + Pick(in, kTables) + " (";
    int n = 1 + (flags >> 3) % 3;
    for (int i = 0; i < n; ++i) {
        uint8_t order = in.Byte();
        sql += (i ? ", " : "") + Pick(in, kColumns) + (order & 1 ? " DESC" : "");
    }
    sql += ")";
    const char* const with[] = {"", " WITH PRIMARY", " WITH DISALLOW NULL", " WITH IGNORE NULL"};
    return sql + with[(flags >> 1) & 3];
}

std::string AddRelationship(Input& in) {
    uint8_t flags = in.Byte();
    std::string sql = "ALTER TABLE " + Pick(in, kTables) + " ADD CONSTRAINT " +
                      Pick(in, kRelations) + " FOREIGN KEY (";
    int n = 1 + (flags >> 4) % 2;
    for (int i = 0; i < n; ++i) sql += (i ? ", " : "") + Pick(in, kColumns);
    sql += ") REFERENCES " + Pick(in, kTables);
    if (flags & 1) {
        sql += " (";
        for (int i = 0; i < n; ++i) sql += (i ? ", " : "") + Pick(in, kColumns);
        sql += ")";
    }
    if (flags & 2) sql += " ON UPDATE CASCADE";
    if (flags & 4) sql += " ON DELETE CASCADE";
    return sql;
}

// Text of valid UTF-8 from a small alphabet (ASCII, Latin, Greek, CJK), so
// that what is appended reads back as the same text.
std::string Letters(Input& in, size_t length) {
    static const char* const alphabet[] = {"a", "B", "z", "0", " ", "-", "é", "ß", "Ω", "中"};
    std::string s;
    for (size_t i = 0; i < length; ++i) s += alphabet[in.Byte() % std::size(alphabet)];
    return s;
}

Variant Value(Input& in, const jet::ColumnSpec& column) {
    uint8_t kind = in.Byte();
    switch (kind % 12) {
        case 0:
            return Variant();
        case 1:
            return Variant::FromInteger(int8_t(in.Byte()));
        case 2:
            return Variant::FromInteger(int64_t(in.Wide(8)));
        case 3: {
            uint64_t bits = in.Wide(8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Variant::FromDouble(d);
        }
        case 4:
            return Variant::FromText(Letters(in, in.Byte() % 32));
        case 5:
            return Variant::FromText(std::string(size_t(in.Byte()) * 40, char('a' + kind % 26)));
        case 6: {
            Bytes b;
            for (int n = in.Byte() % 32; n > 0; --n) b.push_back(in.Byte());
            return Variant::FromBytes(b);
        }
        case 7:
            return Variant::FromBytes(Bytes(size_t(in.Byte()) * 64, in.Byte()));
        case 8:
            return Variant::FromBoolean(in.Byte() & 1);
        case 9:
            return Variant::FromCurrency(int32_t(in.Wide(4)));
        case 10:
            return Variant::FromDateTime(double(int16_t(in.Wide(2))) + in.Byte() / 256.0);
        default: {
            // A small value of the column's own kind.
            uint8_t v = in.Byte();
            switch (column.Type) {
                case jet::ColumnType::Text:
                case jet::ColumnType::Memo:
                    return Variant::FromText(Letters(in, v % 8));
                case jet::ColumnType::Binary:
                case jet::ColumnType::Ole:
                    return Variant::FromBytes(Bytes(v % 8, v));
                case jet::ColumnType::Guid:
                    return Variant::FromText("{" + std::string(8, "0123456789abcdef"[v % 16]) +
                                             "-0000-0000-0000-000000000000}");
                case jet::ColumnType::DateTime:
                    return Variant::FromDateTime(v * 10.5);
                default:
                    return Variant::FromInteger(v % 16);
            }
        }
    }
}

void AppendRows(Input& in, const std::string& table, Expected& expected) {
    std::string key = Lower(table);
    if (key.rfind("msys", 0) == 0) key.clear();  // the catalog's rows change with every statement
    if (!key.empty() && !expected.Count.count(key)) {
        // The table's rows before the program's first batch; a table that
        // cannot be read is not followed.
        try {
            jet::Database db(ScratchPath(), jet::PageFile::Mode::ReadOnly);
            jet::TableReader rows(db, table);
            size_t count = 0;
            while (rows.Next()) ++count;
            if (Lower(rows.Name()) == key) expected.Count[key] = count;
        } catch (const Exception&) {
        }
    }
    jet::Engine engine(ScratchPath());
    std::unique_ptr<jet::TableAppender> appender = engine.OpenTable(table);
    int rows = 1 + in.Byte() % 4;
    for (int r = 0; r < rows; ++r) {
        std::vector<Variant> values;
        for (const jet::ColumnSpec& c : appender->Columns()) values.push_back(Value(in, c));
        try {
            appender->Append(values);
        } catch (const Exception&) {
            continue;
        }
        if (key.empty() || !expected.Count.count(key)) continue;
        ++expected.Count[key];
        for (size_t i = 0; i < values.size(); ++i) {
            const jet::ColumnSpec& c = appender->Columns()[i];
            bool text = values[i].GetKind() == Variant::Kind::Text &&
                        (c.Type == jet::ColumnType::Text || c.Type == jet::ColumnType::Memo);
            bool bytes = values[i].GetKind() == Variant::Kind::Bytes &&
                         (c.Type == jet::ColumnType::Binary || c.Type == jet::ColumnType::Ole);
            if (text || bytes) expected.Values[key].push_back({c.Name, values[i]});
        }
    }
}

}  // namespace

namespace {

// The seed programs: on every template, a table of most column kinds with
// a key, an index and rows of each kind of value, a second table with a
// primary key and its rows, a relationship added and dropped, tables dropped;
// then rows appended to a fixture's own table.
void WriteSeeds(const std::string& dir) {
    auto rows = [](uint8_t table, const Bytes& values) {
        Bytes op = {6, table, uint8_t(values.size())};
        op.insert(op.end(), values.begin(), values.end());
        return op;
    };
    const std::vector<Bytes> ops = {
        // CREATE TABLE T0 (c0 TEXT(50) PRIMARY KEY, c1 MEMO WITH COMPRESSION,
        // c2 LONGBINARY, id LONG UNIQUE, data DATETIME, otherfk1 GUID)
        {0, 0, 5, 0, 0,    50, 0x04, 1, 1, 0, 0x02, 2, 3, 0,
         0, 4, 7, 0, 0x08, 5,  11,   0, 0, 6, 13,   0, 0, 0},
        {1, 0x08, 0, 0, 1, 5, 0, 4},  // CREATE INDEX i0 ON T0 (data DESC, id)
        // 4 rows: short text, long text, long binary, numbers, dates, GUIDs
        rows(0, {3, 4, 3, 1, 2, 3,  5, 3,    7,    20, 0xAB, 1,  0, 11, 0,  11, 0,  //
                 4, 2, 4, 5, 5, 90, 7, 200,  0x01, 1,  1,    11, 1, 11, 1,          //
                 4, 0, 0, 6, 3, 1,  2, 3,    1,    2,  10,   1,  2, 3,  11, 2,      //
                 0, 4, 1, 9, 6, 0,  1, 0xFF, 11,   3,  3,    1,  2, 3,  4,  5,  6, 7, 8, 0}),
        // CREATE TABLE T1 (id LONG, c0 TEXT(10) NOT NULL, CONSTRAINT PrimaryKey PRIMARY KEY (id))
        {0, 1, 1, 4, 7, 0, 0, 0, 0, 10, 0x01, 0x01, 2, 4},
        rows(1, {1, 1, 0, 4, 2, 1, 2, 1, 1, 4, 2, 3, 4}),
        {3, 0x00, 0, 0, 4, 1},                    // ALTER TABLE T0 ADD CONSTRAINT r0 ... T1
        rows(0, {0, 4, 1, 7, 0, 0, 1, 5, 0, 0}),  // a row without its parent
        {4, 0, 0},                                // ALTER TABLE T0 DROP CONSTRAINT r0
        {5, 13, 'D', 'R', 'O', 'P', ' ', 'T', 'A', 'B', 'L', 'E', ' ', 'T', '1'},
        {2, 0},  // DROP TABLE T0
    };
    Bytes program;
    for (const Bytes& op : ops) program.insert(program.end(), op.begin(), op.end());
    // Four rows of small values of each column's kind into Table1.
    const Bytes fixtureRows =
        rows(3, {3,  11, 1,  11, 2,  11, 3,  11, 4,  11, 5, 11, 6, 11, 7, 11, 8, 1,
                 11, 9,  11, 9,  11, 9,  11, 9,  11, 2,  4, 1,  2, 11, 3, 11, 4, 0});
    int n = 0;
    for (uint8_t t = 0; t < 1 + std::size(kTemplates); ++t) {
        Bytes seed = {t, 0};
        seed.insert(seed.end(), program.begin(), program.end());
        WriteWhole(dir + "/program-" + std::to_string(n++), seed);
        seed = {t, 0};
        seed.insert(seed.end(), fixtureRows.begin(), fixtureRows.end());
        WriteWhole(dir + "/rows-" + std::to_string(n++), seed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-seeds=", 7) == 0) {
            WriteSeeds((*argv)[i] + 7);
            std::exit(0);
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (Templates().empty()) LoadTemplates();
    Input in(data, size);
    const Template& t = Templates()[in.Byte() % Templates().size()];
    Bytes file = t.File;
    uint8_t flips = in.Byte();
    bool strict = flips < 0xC0;
    for (int i = strict ? 0 : flips & 7; i > 0; --i) {
        size_t offset = size_t(in.Wide(3)) % file.size();
        file[offset] ^= in.Byte();
    }
    const std::string path = ScratchPath();
    std::remove(path.c_str());
    if (!WriteWhole(path, file)) Finding("cannot write " + path);
    Expected expected;
    for (int op = 0; op < 24 && !in.Done(); ++op) {
        uint8_t code = in.Byte() % 8;
        std::string what;
        try {
            if (code >= 6) {
                std::string table = Pick(in, kTables);
                table = table.substr(1, table.size() - 2);
                what = "rows appended to " + table;
                Input rows = in.Part(in.Byte());
                AppendRows(rows, table, expected);
            } else {
                switch (code) {
                    case 0:
                        what = CreateTable(in);
                        break;
                    case 1:
                        what = CreateIndex(in);
                        break;
                    case 2:
                        what = "DROP TABLE " + Pick(in, kTables);
                        break;
                    case 3:
                        what = AddRelationship(in);
                        break;
                    case 4:
                        what = "ALTER TABLE " + Pick(in, kTables) + " DROP CONSTRAINT " +
                               Pick(in, kRelations);
                        break;
                    default:
                        what = in.Text(in.Byte());
                        break;
                }
                jet::Engine engine(path);
                engine.Execute(what);
                if (code == 2 || code == 5) {  // a dropped table's rows are gone
                    expected.Count.clear();
                    expected.Values.clear();
                }
            }
        } catch (const Exception& e) {
            if (Trace()) std::fprintf(stderr, "refused: %s\n  %s\n", what.c_str(), e.what());
            continue;
        }
        if (Trace()) std::fprintf(stderr, "done: %s\n", what.c_str());
        if (strict)
            Check(t, expected, what);
        else
            (void)ReadFile(path);
    }
    return 0;
}
