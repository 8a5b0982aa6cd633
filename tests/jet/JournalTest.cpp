// The rollback journal: a writer that ends without closing (a child process
// leaving with _exit, as a kill would) leaves a file that the next open turns
// back into the file as it was at the last commit, byte for byte; a
// statement that fails is undone in place; a failing row keeps the rows
// before it. Files are read back by mdb-export and mdb-reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Engine.h"
#include "jet/Writer.h"
#include "jet/pages/Journal.h"
#include "jet/pages/Statement.h"

namespace {

using jetwrite::fs::path;

std::string Bytes(const path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<Variant> Row(int id) {
    return {Variant::FromInteger(id), Variant::FromText("row " + std::to_string(id)),
            Variant::FromText(std::string(id % 7 == 0 ? 5000 : 10, 'n'))};
}

// A database with table T (keyed, a memo) holding `rows` rows, closed.
void MakeDatabase(const path& file, int rows) {
    jet::Engine::CreateDatabase(file.string());
    jet::Engine e(file.string());
    e.Execute("CREATE TABLE T (Id LONG CONSTRAINT pk PRIMARY KEY, Name TEXT(40), Note MEMO)");
    e.Execute("CREATE INDEX ByName ON T (Name)");
    auto t = e.OpenTable("T");
    for (int i = 0; i < rows; ++i) t->Append(Row(i));
}

// Runs `work` on the open database in a child that leaves without closing
// anything, as a killed process does.
void EndsWithoutClosing(const path& file, const std::function<void(jet::Engine&)>& work) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        try {
            jet::Engine e(file.string());
            work(e);
            ::_exit(0);  // nothing is closed
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

long RowsOf(const path& file) {
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    jet::TableReader r(db, "T");
    long n = 0;
    while (r.Next()) ++n;
    return n;
}

void ReadersAgree(const path& file, long rows) {
    jetwrite::CheckAllIndexes(file);
    EXPECT_EQ(RowsOf(file), rows);
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "T"), rows);
    }
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        ASSERT_TRUE(tables.count("T"));
        EXPECT_EQ(tables.at("T").Rows.size(), size_t(rows));
    }
}

}  // namespace

// Each case changes a closed database of 100 rows in a process that then
// ends without closing; the next open (for writing or for reading) leaves
// the file exactly as it was, or with the rows committed before.
TEST(Journal, AnInterruptedChangeIsUndoneByTheNextOpen) {
    jetwrite::OutputDir out("journal-undo");
    struct Case {
        std::string Name;
        std::function<void(jet::Engine&)> Work;
        long Rows;  // after the undo; -1: the file as it was, byte for byte
        jet::PageFile::Mode Reopen = jet::PageFile::Mode::ReadWrite;
        std::string TornTail = {};  // appended to the journal: a record cut short
    };
    // Rows appended to a table left open (its writer is never closed).
    auto rows = [](int from, int to) {
        return [from, to](jet::Engine& e) {
            jet::TableAppender* t = e.OpenTable("T").release();
            for (int i = from; i < to; ++i) t->Append(Row(i));
        };
    };
    const std::vector<Case> cases = {
        {"rows of an uncommitted batch", rows(100, 400), -1},
        {"the same, undone by a reader", rows(100, 400), -1, jet::PageFile::Mode::ReadOnly},
        {"a torn last record is passed over", rows(100, 400), -1, jet::PageFile::Mode::ReadWrite,
         std::string(3000, '\x55')},
        {"rows before a refused row stay",
         [](jet::Engine& e) {
             jet::TableAppender* t = e.OpenTable("T").release();
             for (int i = 100; i < 150; ++i) t->Append(Row(i));
             EXPECT_THROW(t->Append(Row(120)), Exception);  // a duplicate key
             for (int i = 150; i < 160; ++i) t->Append(Row(i));
         },
         150},
        {"rows of a closed table stay",
         [rows](jet::Engine& e) {
             for (int i = 100; i < 140; ++i) e.OpenTable("T")->Append(Row(i));  // closed each time
             rows(140, 150)(e);
         },
         140},
        {"rows before a statement stay",
         [](jet::Engine& e) {
             jet::TableAppender* t = e.OpenTable("T").release();
             for (int i = 100; i < 120; ++i) t->Append(Row(i));
             e.Execute("CREATE TABLE U (Id LONG)");
             for (int i = 120; i < 130; ++i) t->Append(Row(i));
         },
         120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const path file = out / "undo.mdb";
        jetwrite::fs::remove(file);
        MakeDatabase(file, 100);
        const std::string before = Bytes(file);
        EndsWithoutClosing(file, c.Work);
        const std::string journal = jet::Journal::PathFor(file.string());
        ASSERT_TRUE(jetwrite::fs::exists(journal));
        if (!c.TornTail.empty()) std::ofstream(journal, std::ios::app) << c.TornTail;
        { jet::Database reopened(file.string(), c.Reopen); }
        EXPECT_FALSE(jetwrite::fs::exists(journal));
        if (c.Rows < 0) {
            EXPECT_TRUE(Bytes(file) == before);
            ReadersAgree(file, 100);
        } else {
            ReadersAgree(file, c.Rows);
        }
    }
}

// A journal that needs undoing beside a file that cannot be written: reading
// is refused with a message saying so, and the file is left alone until it
// can be written.
TEST(Journal, AnUndoThatCannotBeWrittenIsRefused) {
    jetwrite::OutputDir out("journal-readonly");
    const path file = out / "ro.mdb";
    MakeDatabase(file, 10);
    EndsWithoutClosing(file, [](jet::Engine& e) { e.OpenTable("T").release()->Append(Row(10)); });
    const std::string changed = Bytes(file);
    ::chmod(file.c_str(), 0444);
    try {
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("ro.mdb: a change was interrupted"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(Bytes(file) == changed);
    ::chmod(file.c_str(), 0644);
    ReadersAgree(file, 10);
}

// A statement that fails part-way is undone in place, and the file goes on
// being written; a scope left by an exception undoes every statement in it.
TEST(Journal, AFailedStatementLeavesTheFileAsItWas) {
    jetwrite::OutputDir out("journal-statement");
    const path file = out / "stmt.mdb";
    MakeDatabase(file, 50);
    const std::string before = Bytes(file);
    {
        jet::Database db(file.string());
        jet::Writer w(db);
        try {
            jet::StatementScope scope(db.File());
            jet::TableSpec u{"U", {{"Id", jet::ColumnType::Long}}, std::nullopt};
            w.CreateTable(u);
            w.CreateIndex("T", {"ByNote", {{"Name", false}}, false, false, false, false});
            w.DropTable("U");
            w.CreateTable(u);
            w.CreateTable(u);  // refused: the name is taken
            scope.Done();
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos);
        }
        EXPECT_TRUE(Bytes(file) == before);
        w.CreateTable({"V", {{"Id", jet::ColumnType::Long}}, std::nullopt});
    }
    ReadersAgree(file, 50);
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    EXPECT_NO_THROW(db.ReadTableDef("V"));
    EXPECT_THROW(db.ReadTableDef("U"), Exception);
}
