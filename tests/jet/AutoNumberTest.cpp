// COUNTER (AutoNumber) columns: stored as Access stores them, explicit
// values kept, rows without a value numbered after the highest so far (the
// table's definition keeps the last number, across reopening), and a
// relationship over the column enforced.
#include <gtest/gtest.h>

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Definition.h"
#include "jet/Engine.h"
#include "jet/Format.h"
#include "jet/Relationships.h"
#include "tests/Require.h"

namespace {

using jetwrite::fs::path;

std::string Value(const std::vector<jet::DefinitionLine>& lines, const std::string& key) {
    for (const auto& [k, v] : lines)
        if (k == key) return v;
    return "<none>";
}

TEST(AutoNumber, ExplicitValuesAreKeptAndNewRowsFollowTheHighest) {
    jetwrite::OutputDir dir("AutoNumber");
    path file = dir / "counter.mdb";
    jet::Engine::CreateDatabase(file.string());
    auto id = [](int64_t v) { return Variant::FromInteger(v); };
    {
        jet::Engine engine(file.string());
        engine.Execute(
            "CREATE TABLE Orders (Id COUNTER, Name TEXT(10), CONSTRAINT pk PRIMARY KEY (Id))");
        engine.Execute("CREATE TABLE Lines (OrderId INTEGER, Qty INTEGER)");
        engine.Execute(
            "ALTER TABLE Lines ADD CONSTRAINT OrdersLines FOREIGN KEY (OrderId) "
            "REFERENCES Orders (Id)");
        auto orders = engine.OpenTable("Orders");
        EXPECT_TRUE(orders->Columns()[0].AutoNumber);
        // Explicit values, out of order, then rows without one.
        for (int64_t v : {5, 3, 10}) orders->Append({id(v), Variant::FromText("given")});
        // 5, 3 and 10 were given, so the highest is 10 and this row gets 11.
        orders->Append({Variant(), Variant::FromText("new")});  // 11
        // 7 is free but lies below 11, so it is kept without moving the sequence: the next row
        // gets 12, not 8.
        orders->Append({id(7), Variant::FromText("given")});    // below the highest
        orders->Append({Variant(), Variant::FromText("new")});  // 12
        // 12 was handed out just above, so the primary key refuses it. The refusal must not use up
        // a number either, since the first row after reopening is expected to be 13.
        EXPECT_THROW(orders->Append({id(12), Variant::FromText("twice")}), Exception);
        auto lines = engine.OpenTable("Lines");
        lines->Append({id(11), id(1)});
        lines->Append({id(12), id(2)});
        // The foreign key wants an existing order. The same row is accepted further down, once
        // order 13 has been added.
        EXPECT_THROW(lines->Append({id(13), id(3)}), Exception) << "no order 13 yet";
    }
    {
        // The first engine and its tables are gone by now, so the next number can only come from
        // what the file holds.
        jet::Engine engine(file.string());
        auto orders = engine.OpenTable("Orders");
        orders->Append({Variant(), Variant::FromText("reopened")});  // 13
        engine.OpenTable("Lines")->Append({id(13), id(3)});
    }
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    // Despite its name the field holds the last number given: it reads 13 after order 13 was
    // added, not 14.
    EXPECT_EQ(db.ReadTableDef("Orders").NextAutoNumber, 13u);
    std::vector<int64_t> ids;
    jet::TableReader rows(db, "Orders");
    while (rows.Next()) ids.push_back(rows.Values()[0].AsInteger());
    // The rows come back in the order they were appended, not in key order, so 7 stands between 11
    // and 12. The refused second 12 must not appear.
    EXPECT_EQ(ids, (std::vector<int64_t>{5, 3, 10, 11, 7, 12, 13}));

    // The column as Access stores an AutoNumber (testRefGlobalV2000's Table3).
    std::vector<jet::DefinitionLine> ours = jet::DescribeDefinition(db, "Orders");
    EXPECT_EQ(Value(ours, "column[Id].type"), "0x04 COUNTER");
    path access = jetread::FixtureDir() / "testRefGlobalV2000.mdb";
    if (testenv::Present(jetwrite::fs::exists(access), access.string())) {
        jet::Database a(access.string(), jet::PageFile::Mode::ReadOnly);
        std::vector<jet::DefinitionLine> theirs = jet::DescribeDefinition(a, "Table3");
        // The two columns have different names, Id here and a in the fixture, so each detail is
        // looked up under its own prefix and only the values are compared.
        for (const char* field : {"type", "flags", "extra_flags", "length", "fixed_offset"})
            EXPECT_EQ(Value(ours, std::string("column[Id].") + field),
                      Value(theirs, std::string("column[a].") + field))
                << field;
        EXPECT_EQ(Value(ours, "table.autonumber_flag"), Value(theirs, "table.autonumber_flag"));
    }

    // Three given rows, then 11, 7, 12 and 13 make seven.
    EXPECT_EQ(jetwrite::MdbExportRows(file, "Orders"), 7);
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        ASSERT_EQ(tables["Orders"].Error, "");
        ASSERT_EQ(tables["Orders"].Rows.size(), 7u);
        EXPECT_EQ(tables["Orders"].Rows[6][0].Text, "13");
    }
}

TEST(AutoNumber, OnlyLongColumnsWithoutSeedAreTaken) {
    jetwrite::OutputDir dir("AutoNumberRefused");
    path file = dir / "refused.mdb";
    jet::Engine::CreateDatabase(file.string());
    {
        jet::Engine engine(file.string());
        // The refused statement must leave no table T behind, because the next one creates T under
        // the same name.
        EXPECT_THROW(engine.Execute("CREATE TABLE T (Id COUNTER(10, 5))"), Exception);
        engine.Execute("CREATE TABLE T (Id AUTOINCREMENT, N INTEGER)");
        auto t = engine.OpenTable("T");
        EXPECT_THROW(t->Append({Variant::FromText("x"), Variant()}), Exception);
        t->Append({Variant(), Variant()});
        t->Append({Variant::FromInteger(-5), Variant()});  // kept; the sequence goes on
        t->Append({Variant(), Variant()});
    }
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    std::vector<int64_t> ids;
    jet::TableReader rows(db, "T");
    while (rows.Next()) ids.push_back(rows.Values()[0].AsInteger());
    // The row refused for its text value took no number, so the first accepted row is 1. After -5
    // the highest is still 1, which makes the last row 2.
    EXPECT_EQ(ids, (std::vector<int64_t>{1, -5, 2}));
}

}  // namespace
