#include "jet/sql/SqlNames.h"

#include <algorithm>
#include <iterator>

#include "db/Exception.h"
#include "jet/sql/SqlLexer.h"

namespace jet {

namespace {

// Words of Jet SQL (statements, clauses, operators, literals and type names).
// Object-model names that only Access reserves (Name, Form, Year, ...) are not
// here: Jet's parser takes them as ordinary names.
constexpr std::string_view kReserved[] = {
    "ADD",        "ALL",         "ALPHANUMERIC", "ALTER",         "AND",
    "ANY",        "AS",          "ASC",          "AUTOINCREMENT", "AVG",
    "BETWEEN",    "BINARY",      "BIT",          "BOOLEAN",       "BY",
    "BYTE",       "CHAR",        "CHARACTER",    "COLUMN",        "CONSTRAINT",
    "COUNT",      "COUNTER",     "CREATE",       "CURRENCY",      "DATABASE",
    "DATE",       "DATETIME",    "DELETE",       "DESC",          "DISALLOW",
    "DISTINCT",   "DISTINCTROW", "DOUBLE",       "DROP",          "EQV",
    "EXISTS",     "FALSE",       "FLOAT",        "FLOAT4",        "FLOAT8",
    "FOREIGN",    "FROM",        "GENERAL",      "GROUP",         "GUID",
    "HAVING",     "IEEEDOUBLE",  "IEEESINGLE",   "IGNORE",        "IMAGE",
    "IMP",        "IN",          "INDEX",        "INNER",         "INSERT",
    "INT",        "INTEGER",     "INTEGER1",     "INTEGER2",      "INTEGER4",
    "INTO",       "IS",          "JOIN",         "KEY",           "LEFT",
    "LEVEL",      "LIKE",        "LOGICAL",      "LOGICAL1",      "LONG",
    "LONGBINARY", "LONGTEXT",    "MAX",          "MEMO",          "MIN",
    "MOD",        "MONEY",       "NO",           "NOT",           "NULL",
    "NUMBER",     "NUMERIC",     "OFF",          "OLEOBJECT",     "ON",
    "OPTION",     "OR",          "ORDER",        "OUTER",         "OWNERACCESS",
    "PARAMETERS", "PERCENT",     "PIVOT",        "PRIMARY",       "PROCEDURE",
    "REAL",       "REFERENCES",  "RIGHT",        "SELECT",        "SET",
    "SHORT",      "SINGLE",      "SMALLINT",     "SOME",          "STDEV",
    "STDEVP",     "STRING",      "SUM",          "TABLE",         "TEXT",
    "TIME",       "TIMESTAMP",   "TOP",          "TRANSFORM",     "TRUE",
    "UNION",      "UNIQUE",      "UPDATE",       "VALUES",        "VAR",
    "VARBINARY",  "VARCHAR",     "VARP",         "WHERE",         "WITH",
    "XOR",        "YES",         "YESNO",
};

// Number of UTF-16 code units of valid UTF-8 text, or -1 when it is not valid UTF-8.
long Utf16Length(std::string_view s) {
    long units = 0;
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t extra;
        uint32_t cp;
        if (b < 0x80) {
            extra = 0;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else
            return -1;
        if (i + extra >= s.size()) return -1;  // truncated sequence
        for (size_t k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return -1;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
        units += cp >= 0x10000 ? 2 : 1;
        i += extra + 1;
    }
    return units;
}

}  // namespace

bool IsReservedWord(std::string_view word) {
    return std::any_of(std::begin(kReserved), std::end(kReserved),
                       [&](std::string_view r) { return EqualsNoCase(r, word); });
}

void CheckObjectName(const std::string& name) {
    long length = Utf16Length(name);
    bool bad =
        name.empty() || length < 0 || length > static_cast<long>(kMaxNameLength) || name[0] == ' ';
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' ||
            c == ']')
            bad = true;
    if (bad)
        throw Exception("'" + name +
                        "' is not a valid name.  Make sure that it does not include invalid "
                        "characters or punctuation and that it is not too long.");
}

}  // namespace jet
