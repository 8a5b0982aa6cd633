/*
 * Maps the type words of a column definition to a storage type and to the rule for the size that
 * may follow. Several words share one type, and the size rule tells the parser whether parentheses
 * are allowed and how to read them. The lookup ignores ASCII case and reports an unknown word by a
 * null pointer, leaving the error message to the caller.
 */
#include "jet/sql/SqlTypes.h"

#include "jet/sql/SqlLexer.h"

namespace jet {

namespace {

// The words do not always match the enumerator names: INTEGER and INT are ColumnType::Long, while
// SMALLINT and SHORT are ColumnType::Integer. NUMBER is a Double that takes no size, unlike
// NUMERIC. Each word occurs once, so the order of entries does not affect the result; a second
// entry for a word would not be reached.
constexpr SqlTypeName kTypes[] = {
    {"TEXT", ColumnType::Text, SizeRule::Text},
    {"CHAR", ColumnType::Text, SizeRule::Text},
    {"VARCHAR", ColumnType::Text, SizeRule::Text},
    {"ALPHANUMERIC", ColumnType::Text, SizeRule::Text},
    {"STRING", ColumnType::Text, SizeRule::Text},
    {"CHARACTER", ColumnType::Text, SizeRule::Text},
    {"MEMO", ColumnType::Memo, SizeRule::None},
    {"LONGTEXT", ColumnType::Memo, SizeRule::None},
    {"LONGCHAR", ColumnType::Memo, SizeRule::None},
    {"NOTE", ColumnType::Memo, SizeRule::None},
    {"LONGBINARY", ColumnType::Ole, SizeRule::None},
    {"OLEOBJECT", ColumnType::Ole, SizeRule::None},
    {"GENERAL", ColumnType::Ole, SizeRule::None},
    {"IMAGE", ColumnType::Ole, SizeRule::None},
    {"BINARY", ColumnType::Binary, SizeRule::Binary},
    {"VARBINARY", ColumnType::Binary, SizeRule::Binary},
    {"INTEGER", ColumnType::Long, SizeRule::None},
    {"LONG", ColumnType::Long, SizeRule::None},
    {"INT", ColumnType::Long, SizeRule::None},
    {"INTEGER4", ColumnType::Long, SizeRule::None},
    {"SMALLINT", ColumnType::Integer, SizeRule::None},
    {"SHORT", ColumnType::Integer, SizeRule::None},
    {"INTEGER2", ColumnType::Integer, SizeRule::None},
    {"BYTE", ColumnType::Byte, SizeRule::None},
    {"INTEGER1", ColumnType::Byte, SizeRule::None},
    {"TINYINT", ColumnType::Byte, SizeRule::None},
    {"FLOAT", ColumnType::Double, SizeRule::None},
    {"DOUBLE", ColumnType::Double, SizeRule::None},
    {"FLOAT8", ColumnType::Double, SizeRule::None},
    {"NUMBER", ColumnType::Double, SizeRule::None},
    {"IEEEDOUBLE", ColumnType::Double, SizeRule::None},
    {"REAL", ColumnType::Single, SizeRule::None},
    {"SINGLE", ColumnType::Single, SizeRule::None},
    {"FLOAT4", ColumnType::Single, SizeRule::None},
    {"IEEESINGLE", ColumnType::Single, SizeRule::None},
    {"BIT", ColumnType::Boolean, SizeRule::None},
    {"LOGICAL", ColumnType::Boolean, SizeRule::None},
    {"LOGICAL1", ColumnType::Boolean, SizeRule::None},
    {"YESNO", ColumnType::Boolean, SizeRule::None},
    {"BOOLEAN", ColumnType::Boolean, SizeRule::None},
    {"CURRENCY", ColumnType::Currency, SizeRule::None},
    {"MONEY", ColumnType::Currency, SizeRule::None},
    {"DATETIME", ColumnType::DateTime, SizeRule::None},
    {"DATE", ColumnType::DateTime, SizeRule::None},
    {"TIME", ColumnType::DateTime, SizeRule::None},
    {"TIMESTAMP", ColumnType::DateTime, SizeRule::None},
    {"GUID", ColumnType::Guid, SizeRule::None},
    {"UNIQUEIDENTIFIER", ColumnType::Guid, SizeRule::None},
    {"NUMERIC", ColumnType::Numeric, SizeRule::Numeric},
    {"DECIMAL", ColumnType::Numeric, SizeRule::Numeric},
    {"DEC", ColumnType::Numeric, SizeRule::Numeric},
};

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const SqlTypeName* FindSqlType(std::string_view word) {
    // The loop variable has to be a reference, because the address of a copy would dangle after
    // the return.
    for (const SqlTypeName& t : kTypes)
        if (EqualsNoCase(t.Name, word)) return &t;
    // Column turns null into a syntax error in the field definition.
    return nullptr;
}

}  // namespace jet
