// The two connections and the run: listing the source, opening the target by
// a connection string that a path cannot change, the count text, and the
// target closed on every way out.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConvertCheck.h"
#include "db/Exception.h"
#include "tests/Require.h"
#include "tests/convert/ConverterAccess.h"

using namespace converttest;

namespace {

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no failure>";
}

}  // namespace

TEST(Converter, SettingsOfTheComponents) {
    TConverter conv;
    EXPECT_EQ(Parts(conv).BDEDatabase.DatabaseName, "PARADOX_DB");
    EXPECT_EQ(std::vector<std::string>(Parts(conv).BDEDatabase.Params().begin(),
                                       Parts(conv).BDEDatabase.Params().end()),
              (std::vector<std::string>{"PATH=", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE"}));
    EXPECT_EQ(Parts(conv).BDETable.Database(), &Parts(conv).BDEDatabase);
    EXPECT_EQ(Parts(conv).ADOTable.Connection(), &Parts(conv).ADOConnection1);
    EXPECT_EQ(Parts(conv).ADOCommand.Connection, &Parts(conv).ADOConnection1);
    EXPECT_EQ(Parts(conv).FAccessConnectionString,
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Persist Security Info=False");
    EXPECT_TRUE(conv.Recreate);
    EXPECT_FALSE(Parts(conv).BDEDatabase.Connected());
}

TEST(Converter, UnconnectedSourceStopsTheRunBeforeTheTarget) {
    Workspace ws("unconnected");
    TConverter conv;
    conv.AccessDB = (ws.Root() / "never.mdb").string();
    EXPECT_EQ(MessageOf([&] { conv.RunConversion({"A"}); }),
              "Not connected with a Paradox database.");

    // A folder that cannot be opened leaves the source unconnected.
    conv.ParadoxFolder = (ws.Root() / "no such folder").string();
    TStringList names;
    names.Add("stale");
    EXPECT_THROW(conv.ConnectParadox(names), Exception);
    EXPECT_EQ(names.Count(), 0);
    EXPECT_EQ(MessageOf([&] { conv.CheckConnected(); }), "Not connected with a Paradox database.");
    EXPECT_FALSE(fs::exists(ws.Root() / "never.mdb"));
}

TEST(Converter, TargetMustExistAndItsPathIsOneValue) {
    Workspace ws("target");
    WritePxTable(ws.Source() / "T.DB", {{"A", pxfLong, 4}}, {{"1"}, {"2"}});
    TConverter conv;
    conv.ParadoxFolder = ws.Source().string();
    TStringList names;
    conv.ConnectParadox(names);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), std::vector<std::string>{"T"});

    // Missing: the run fails before any table, nothing is created.
    conv.AccessDB = (ws.Root() / "missing.mdb").string();
    std::vector<std::string> messages;
    conv.OnMessage = [&](const std::string& m) { messages.push_back(m); };
    EXPECT_THROW(conv.RunConversion({"T"}), Exception);
    EXPECT_FALSE(fs::exists(ws.Root() / "missing.mdb"));
    EXPECT_EQ(Parts(conv).FAdoTables.Count(), 0);

    // Paths holding ";", "=" and quotes reach the file open unchanged and
    // cannot set another key of the connection string.
    for (const std::string dir : {"a;Provider=Other;Data Source=x", "b=\"c\";'d'", "e\";f"}) {
        SCOPED_TRACE(dir);
        fs::create_directories(ws.Root() / dir);
        conv.AccessDB = (ws.Root() / dir / "t=1;x.mdb").string();
        conv.CreateAccessDB();
        EXPECT_THROW(conv.CreateAccessDB(), Exception);  // an existing file is never replaced
        messages.clear();
        EXPECT_EQ(conv.RunConversion({"T"}), 1);
        EXPECT_EQ(messages, (std::vector<std::string>{"1 tables converted to Microsoft Access"}));
        EXPECT_FALSE(Parts(conv).ADOConnection1.Connected());
        // A second run finds the table and recreates it.
        EXPECT_EQ(conv.RunConversion({"T"}), 1);
        EXPECT_EQ(
            std::vector<std::string>(Parts(conv).FAdoTables.begin(), Parts(conv).FAdoTables.end()),
            std::vector<std::string>{"T"});
    }
}

TEST(Converter, RunCountsConvertedTablesAndReportsEachFailure) {
    Workspace ws("run");
    for (const char* t : {"A", "B", "C"})
        WritePxTable(ws.Source() / (std::string(t) + ".DB"), {{"N", pxfLong, 4}}, {{"1"}});
    TConverter conv;
    conv.ParadoxFolder = ws.Source().string();
    conv.AccessDB = ws.NewTarget().string();
    std::vector<std::string> failed, messages;
    conv.OnTableFailed = [&](const std::string& m) { failed.push_back(m); };
    conv.OnMessage = [&](const std::string& m) { messages.push_back(m); };
    TStringList names;
    conv.ConnectParadox(names);

    // Nothing to convert: the target is opened and closed, nothing is said.
    EXPECT_EQ(conv.RunConversion({}), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(Parts(conv).ADOConnection1.Connected());

    // The second fails; the message is the failure's own, unchanged.
    EXPECT_EQ(conv.RunConversion({"A", "NOPE", "C"}), 2);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("NOPE"), std::string::npos) << failed[0];
    EXPECT_EQ(messages, (std::vector<std::string>{"2 tables converted to Microsoft Access"}));
    EXPECT_FALSE(Parts(conv).ADOConnection1.Connected());

    // Every table failing: no count text.
    messages.clear();
    failed.clear();
    conv.Recreate = false;
    EXPECT_EQ(conv.RunConversion({"A", "C"}), 0);
    EXPECT_EQ(failed.size(), 2u);
    EXPECT_TRUE(messages.empty());
}

// A failure of any kind ends its table only: memory running out part-way
// through a table (here thrown from the progress callback), another platform
// failure, anything thrown; the next table converts.
TEST(Converter, EveryKindOfFailureEndsOnlyItsTable) {
    Workspace ws("kinds");
    for (const char* t : {"A", "B"})
        WritePxTable(ws.Source() / (std::string(t) + ".DB"), {{"N", pxfLong, 4}}, {{"1"}});
    struct Case {
        const char* What;
        std::function<void()> Throw;
        std::string Message;
    };
    const Case cases[] = {
        {"memory", [] { throw std::bad_alloc(); },
         "There is not enough memory to go on with this table."},
        {"platform", [] { throw std::runtime_error("disk gone"); },
         "An unexpected failure occurred: disk gone"},
        {"anything", [] { throw 7; }, "An unknown failure occurred."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TConverter conv;
        conv.ParadoxFolder = ws.Source().string();
        conv.AccessDB = ws.NewTarget(std::string(c.What) + ".mdb").string();
        std::vector<std::string> failed;
        conv.OnTableFailed = [&](const std::string& m) { failed.push_back(m); };
        conv.OnProgress = [&](const std::string& table, int64_t, int64_t) {
            if (table == "A") c.Throw();
        };
        TStringList names;
        conv.ConnectParadox(names);
        EXPECT_EQ(conv.RunConversion({"A", "B"}), 1);
        EXPECT_EQ(failed, std::vector<std::string>{c.Message});
        EXPECT_FALSE(Parts(conv).BDETable.Active());
        EXPECT_FALSE(Parts(conv).ADOConnection1.Connected());
    }
}

TEST(Converter, ProtectedTableAsksForItsPasswordAndFailsWithoutIt) {
    const fs::path folder = ParadoxFixtures() / "pd-encrypt";
    if (!fs::exists(folder)) SKIP_MISSING() << folder << " not found";
    Workspace ws("password");
    TConverter conv;
    conv.ParadoxFolder = folder.string();
    conv.AccessDB = ws.NewTarget().string();
    std::vector<std::string> asked, failed;
    conv.OnPassword = [&](const std::string& table) -> std::optional<std::string> {
        asked.push_back(table);
        if (table == "encrypted") return std::string("not the password");
        return std::nullopt;
    };
    conv.OnTableFailed = [&](const std::string& m) { failed.push_back(m); };
    TStringList names;
    conv.ConnectParadox(names);
    EXPECT_EQ(conv.RunConversion({"encrypted", "encrypted35"}), 0);
    // A wrong answer is asked again; the same wrong answer once more ends it.
    EXPECT_EQ(asked, (std::vector<std::string>{"encrypted", "encrypted", "encrypted35"}));
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_NE(failed[0].find("encrypted"), std::string::npos) << failed[0];
    EXPECT_NE(failed[1].find("password"), std::string::npos) << failed[1];
}
