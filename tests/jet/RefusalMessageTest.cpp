// What a refused statement says, run through the engine as the conversion and
// jet-sql run it: the type as it was written, one wording for one fault, and
// names of any length quoted at a readable size.
#include <gtest/gtest.h>

#include <string>

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Engine.h"
#include "jet/Writer.h"

namespace {

std::string InvalidName(const std::string& quoted) {
    return "'" + quoted +
           "' is not a valid name.  Make sure that it does not include invalid characters or "
           "punctuation and that it is not too long.";
}

TEST(RefusalMessage, StatementsAreRefusedInJetsWords) {
    jetwrite::OutputDir dir("refusals");
    const auto file = dir / "refusals.mdb";
    jet::Writer::CreateDatabase(file.string());
    const std::string huge(131072, 'n');
    const std::string cut = std::string(64, 'n') + "...";
    // 70 two-byte letters: cut after the 64th letter, never inside one.
    std::string umlauts;
    for (int i = 0; i < 70; ++i) umlauts += "\xC3\xA4";
    const std::string umlautsCut = umlauts.substr(0, 128) + "...";
    struct Case {
        std::string Sql, Message;
    };
    const std::vector<Case> cases = {
        {"CREATE TABLE T ([d] DECIMAL(18,4))",
         "Column 'd': columns of type NUMERIC(18,4) cannot be created"},
        {"CREATE TABLE T ([d] NUMERIC(18,4))",
         "Column 'd': columns of type NUMERIC(18,4) cannot be created"},
        {"CREATE TABLE T ([d] NUMERIC)",
         "Column 'd': columns of type NUMERIC(18,0) cannot be created"},
        {"CREATE TABLE T ([b] BINARY(256))", "Size of field 'b' is too long."},
        {"CREATE TABLE T ([b] BINARY(510))", "Size of field 'b' is too long."},
        {"CREATE TABLE T ([b] BINARY(511))", "Size of field 'b' is too long."},
        {"CREATE TABLE T ([t] TEXT(256))", "Size of field 't' is too long."},
        {"CREATE TABLE [" + huge + "] ([a] INTEGER)", InvalidName(cut)},
        {"CREATE TABLE T ([" + huge + "] INTEGER)", InvalidName(cut)},
        {"CREATE TABLE T ([" + huge + "] TEXT(300))", InvalidName(cut)},
        {"CREATE TABLE T ([a] INTEGER, [b] TEXT(300))", "Size of field 'b' is too long."},
        {"CREATE TABLE [" + umlauts + "] ([a] INTEGER)", InvalidName(umlautsCut)},
        {"CREATE INDEX [" + huge + "] ON T ([a])", InvalidName(cut)},
    };
    jet::Engine engine(file.string());
    engine.Execute("CREATE TABLE Existing ([a] INTEGER)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql.substr(0, 60));
        try {
            engine.Execute(c.Sql);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
    // Nothing of a refused statement was written.
    size_t tables = 0;
    for (const jet::SchemaTable& t : engine.TablesSchema()) tables += t.TableType == "TABLE";
    EXPECT_EQ(tables, 1u);
}

}  // namespace
