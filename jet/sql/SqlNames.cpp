/*
 * Decides which names a statement may use, by two separate tests. The reserved-word test concerns
 * bare words, since brackets let a reserved word serve as a name. The object-name test looks at
 * length, encoding and characters, and the parser applies it to bare and bracketed names alike.
 */
#include "jet/sql/SqlNames.h"

#include <algorithm>
#include <iterator>

#include "db/Exception.h"
#include "jet/sql/SqlLexer.h"
#include "jet/text/Messages.h"
#include "jet/text/Text.h"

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
    // Here npos from the conversion means success, and every other result is treated as invalid
    // text. The -1 is distinct from 0, the length of an empty name.
    std::u16string units;
    if (Utf8ToUtf16(s, units, false) != std::string::npos) return -1;
    return long(units.size());
}

}  // namespace

// Compares whole words without regard to ASCII case: "select" is reserved, "selected" is not. The
// list is scanned from end to end, so its order carries no meaning.
bool IsReservedWord(std::string_view word) {
    return std::any_of(std::begin(kReserved), std::end(kReserved),
                       [&](std::string_view r) { return EqualsNoCase(r, word); });
}

void CheckObjectName(const std::string& name) {
    // The limit counts UTF-16 units, not bytes or characters. A character outside the Basic
    // Multilingual Plane takes two units, so 33 of them count as 66 and are too long, while 64
    // accented letters of two bytes each still fit.
    long length = Utf16Length(name);
    bool bad =
        name.empty() || length < 0 || length > static_cast<long>(kMaxNameLength) || name[0] == ' ';
    // The cast keeps non-ASCII bytes from looking like control characters where char is signed.
    // Bytes of a multi-byte UTF-8 character are 0x80 or higher, so testing single bytes cannot
    // mistake part of one for a forbidden ASCII character.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' ||
            c == ']')
            bad = true;
    if (bad) throw Exception(InvalidNameMessage(name));
}

}  // namespace jet
