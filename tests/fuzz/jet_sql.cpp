// Fuzzes the Jet DDL front end: the input is one statement's text, which is
// tokenized and parsed; a parsed CREATE TABLE has its keys resolved against
// its own columns, and every word and bracketed name of the statement goes
// through the name and type rules. Any Exception is an accepted answer;
// crashes, sanitizer reports, hangs and leaks are findings.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/Exception.h"
#include "jet/sql/SqlLexer.h"
#include "jet/sql/SqlNames.h"
#include "jet/sql/SqlParser.h"
#include "jet/sql/SqlTypes.h"

namespace {

void CheckNames(std::string_view sql) {
    std::vector<jet::SqlToken> tokens;
    try {
        tokens = jet::TokenizeSql(sql);
    } catch (const Exception&) {
        return;
    }
    for (const jet::SqlToken& t : tokens) {
        (void)jet::IsReservedWord(t.Text);
        (void)jet::FindSqlType(t.Text);
        try {
            jet::CheckObjectName(t.Text);
        } catch (const Exception&) {
        }
    }
}

void ResolveKeys(jet::CreateTableStatement& s) {
    try {
        if (s.Table.PrimaryKey) jet::ResolveIndexColumns(*s.Table.PrimaryKey, s.Table.Columns);
        for (jet::IndexSpec& index : s.UniqueIndexes)
            jet::ResolveIndexColumns(index, s.Table.Columns);
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view sql(reinterpret_cast<const char*>(data), size);
    CheckNames(sql);
    try {
        jet::SqlStatement statement = jet::ParseSql(sql);
        if (auto* create = std::get_if<jet::CreateTableStatement>(&statement)) ResolveKeys(*create);
    } catch (const Exception&) {
    }
    return 0;
}
