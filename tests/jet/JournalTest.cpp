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
#include "WriteTargets.h"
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

// Adds table T (keyed, a memo) holding `rows` rows to the database; closes it.
void AddTable(const path& file, int rows) {
    jet::Engine e(file.string());
    e.Execute("CREATE TABLE T (Id LONG CONSTRAINT pk PRIMARY KEY, Name TEXT(40), Note MEMO)");
    e.Execute("CREATE INDEX ByName ON T (Name)");
    auto t = e.OpenTable("T");
    for (int i = 0; i < rows; ++i) t->Append(Row(i));
}

// A new database holding table T.
void MakeDatabase(const path& file, int rows) {
    jet::Engine::CreateDatabase(file.string());
    AddTable(file, rows);
}

// A database of the target's kind holding table T.
jetwrite::MadeTarget MakeDatabase(const jetwrite::OutputDir& out, const jetwrite::Target& target,
                                  const std::string& stem, int rows) {
    jetwrite::MadeTarget made = jetwrite::MakeTarget(out, target, stem);
    AddTable(made.File, rows);
    return made;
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

// Rows appended to a table left open (its writer is never closed).
std::function<void(jet::Engine&)> RowsLeftOpen(int from, int to) {
    return [from, to](jet::Engine& e) {
        jet::TableAppender* t = e.OpenTable("T").release();
        for (int i = from; i < to; ++i) t->Append(Row(i));
    };
}

long RowsOf(const path& file) {
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    jet::TableReader r(db, "T");
    long n = 0;
    while (r.Next()) ++n;
    return n;
}

void ReadersAgree(const path& file, long rows, const path& original = {}) {
    jetwrite::CheckAllIndexes(file, original);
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

// Each case changes a closed database of 100 rows, of each kind of target,
// in a process that then ends without closing; the next open (for writing
// or for reading) leaves the file exactly as it was, or with the rows
// committed before.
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
        // Shorter than a record of either page size (Access 97's 2 KiB too).
        {"a torn last record is passed over", rows(100, 400), -1, jet::PageFile::Mode::ReadWrite,
         std::string(2000, '\x55')},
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
    for (const jetwrite::Target& target : jetwrite::Targets())
        for (const Case& c : cases) {
            if (!jetwrite::Available(target)) continue;
            SCOPED_TRACE(std::string(target.Name) + ": " + c.Name);
            const jetwrite::MadeTarget made = MakeDatabase(out, target, "undo", 100);
            const path& file = made.File;
            const std::string before = Bytes(file);
            EndsWithoutClosing(file, c.Work);
            const std::string journal = jet::Journal::PathFor(file.string());
            ASSERT_TRUE(jetwrite::fs::exists(journal));
            if (!c.TornTail.empty()) std::ofstream(journal, std::ios::app) << c.TornTail;
            { jet::Database reopened(file.string(), c.Reopen); }
            EXPECT_FALSE(jetwrite::fs::exists(journal));
            if (c.Rows < 0) {
                EXPECT_TRUE(Bytes(file) == before);
                ReadersAgree(file, 100, made.Original);
            } else {
                ReadersAgree(file, c.Rows, made.Original);
            }
        }
}

// A change interrupted before its commit never reached the file's committed
// pages: a file that cannot be written (so the journal cannot be undone) is
// read as it was at the last commit, and left as it is with its journal.
TEST(Journal, AFileThatCannotBeWrittenIsReadAsCommitted) {
    jetwrite::OutputDir out("journal-readonly");
    const path file = out / "ro.mdb";
    MakeDatabase(file, 10);
    EndsWithoutClosing(file, RowsLeftOpen(10, 400));
    const std::string changed = Bytes(file);
    ::chmod(file.c_str(), 0444);
    EXPECT_EQ(RowsOf(file), 10);
    EXPECT_TRUE(Bytes(file) == changed);
    EXPECT_TRUE(jetwrite::fs::exists(jet::Journal::PathFor(file.string())));
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "T"), 10);
    }
    ::chmod(file.c_str(), 0644);
    ReadersAgree(file, 10);
}

// A statement that fails part-way is undone in place, and the file goes on
// being written; a scope left by an exception undoes every statement in it.
TEST(Journal, AFailedStatementLeavesTheFileAsItWas) {
    jetwrite::OutputDir out("journal-statement");
    for (const jetwrite::Target& target : jetwrite::Targets()) {
        if (!jetwrite::Available(target)) continue;
        SCOPED_TRACE(target.Name);
        const jetwrite::MadeTarget made = MakeDatabase(out, target, "stmt", 50);
        const path& file = made.File;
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
        ReadersAgree(file, 50, made.Original);
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        EXPECT_NO_THROW(db.ReadTableDef("V"));
        EXPECT_THROW(db.ReadTableDef("U"), Exception);
    }
}

// The catalog is read again only when a page it was read from changed: a
// table made in an undone statement is gone from it, one made after is
// there, and an index (no catalog page written) leaves it as it was.
TEST(Journal, TheCatalogFollowsWritesAndUndos) {
    jetwrite::OutputDir out("journal-catalog");
    const path file = out / "catalog.mdb";
    MakeDatabase(file, 3);
    jet::Database db(file.string());
    jet::Writer w(db);
    const jet::TableSpec u{"U", {{"Id", jet::ColumnType::Long}}, std::nullopt};
    try {
        jet::StatementScope scope(db.File());
        w.CreateTable(u);
        db.ReloadCatalog();
        ASSERT_NE(db.GetCatalog().FindTable("U"), nullptr);
        w.CreateTable(u);  // refused: the name is taken
        scope.Done();
    } catch (const Exception&) {
    }
    db.ReloadCatalog();
    EXPECT_EQ(db.GetCatalog().FindTable("U"), nullptr);
    w.CreateIndex("T", {"ByNote", {{"Name", false}}, false, false, false, false});
    db.ReloadCatalog();
    ASSERT_NE(db.GetCatalog().FindTable("T"), nullptr);
    w.CreateTable({"V", {{"Id", jet::ColumnType::Long}}, std::nullopt});
    db.ReloadCatalog();
    const jet::CatalogObject* v = db.GetCatalog().FindTable("V");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(db.ReadTableDef("V").Columns.size(), 1u);
}

namespace {

void WriteBytes(const path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

// A journal that does not belong to the database beside it, or that is
// damaged anywhere, is never applied: opening (for writing or reading) is
// refused with a message naming what was found, and the database stays
// byte for byte as it was. Each case starts from a change interrupted after
// a commit (1,000 rows) with 200 rows uncommitted.
TEST(Journal, AJournalThatIsNotTheDatabasesIsNeverApplied) {
    jetwrite::OutputDir out("journal-foreign");
    using jet::format::kJournalHeaderSize;
    using jet::format::kJournalRecordSize;
    struct Case {
        std::string Name;
        // Spoils the scene; returns the path to open.
        std::function<path(const path& file, const path& journal, const std::string& backup)> Spoil;
        std::string Message;  // empty: opens, touching nothing
        jet::PageFile::Mode Reopen = jet::PageFile::Mode::ReadWrite;
    };
    auto flip = [](const path& journal, uint64_t at) {
        std::string j = Bytes(journal);
        j[at] = char(j[at] ^ 0x10);
        WriteBytes(journal, j);
    };
    const std::vector<Case> cases = {
        {"a copy restored over the file",
         [](const path& file, const path&, const std::string& backup) {
             WriteBytes(file, backup);  // the same inode, the contents of before
             return file;
         },
         "does not belong to db.mdb as it is now"},
        {"the same, opened for reading",
         [](const path& file, const path&, const std::string& backup) {
             WriteBytes(file, backup);
             return file;
         },
         "does not belong to db.mdb as it is now", jet::PageFile::Mode::ReadOnly},
        {"a copy moved into the file's place",
         [](const path& file, const path&, const std::string& backup) {
             const path copy = file.string() + ".copy";
             WriteBytes(copy, backup);
             jetwrite::fs::rename(copy, file);
             return file;
         },
         "does not belong to db.mdb (it was left by an interrupted change to another file)"},
        {"a flipped bit in the header",
         [flip](const path& file, const path& journal, const std::string&) {
             flip(journal, 13);
             return file;
         },
         "is damaged (its header fails its checksum)"},
        {"a flipped bit in the first record",
         [flip](const path& file, const path& journal, const std::string&) {
             flip(journal, kJournalHeaderSize + kJournalRecordSize / 2);
             return file;
         },
         "is damaged (record 1 fails its checksum)"},
        {"the same, opened for reading",
         [flip](const path& file, const path& journal, const std::string&) {
             flip(journal, kJournalHeaderSize + kJournalRecordSize / 2);
             return file;
         },
         "is damaged (record 1 fails its checksum)", jet::PageFile::Mode::ReadOnly},
        {"a record torn in the middle",
         [](const path& file, const path& journal, const std::string&) {
             std::string j = Bytes(journal);
             EXPECT_GE(j.size(), kJournalHeaderSize + 3 * kJournalRecordSize);
             j.erase(kJournalHeaderSize + kJournalRecordSize + 100, 1000);
             WriteBytes(journal, j);
             return file;
         },
         "is damaged (record 2 fails its checksum)"},
        {"a journal planted as a symbolic link",
         [](const path& file, const path& journal, const std::string&) {
             const path victim = file.string() + ".victim";
             jetwrite::fs::rename(journal, victim);
             jetwrite::fs::create_symlink(victim, journal);
             return file;
         },
         "is a symbolic link, not a rollback journal (it is not followed)"},
        {"a journal beside a symbolic link to the file is not the file's",
         [](const path& file, const path& journal, const std::string&) {
             const path link = file.string() + ".link.mdb";
             jetwrite::fs::create_symlink(file, link);
             jetwrite::fs::rename(journal, link.string() + "-journal");
             return link;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        jetwrite::fs::remove_all(out / "case");
        jetwrite::fs::create_directories(out / "case");
        const path file = out / "case" / "db.mdb";
        MakeDatabase(file, 100);
        const std::string backup = Bytes(file);
        EndsWithoutClosing(file, RowsLeftOpen(100, 1300));
        const path journal = jet::Journal::PathFor(file.string());
        ASSERT_TRUE(jetwrite::fs::exists(journal));
        const path open = c.Spoil(file, journal, backup);
        const std::string before = Bytes(file);
        const std::string victim =
            jetwrite::fs::exists(file.string() + ".victim") ? Bytes(file.string() + ".victim") : "";
        try {
            jet::Database db(open.string(), c.Reopen);
            EXPECT_TRUE(c.Message.empty()) << "opened";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
            EXPECT_FALSE(c.Message.empty()) << e.what();
            EXPECT_NE(std::string(e.what()).find("move db.mdb-journal away"), std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(Bytes(file) == before);
        if (!victim.empty()) {
            EXPECT_TRUE(Bytes(file.string() + ".victim") == victim);
        }
    }
}

// The journal lies beside the file a symbolic link leads to, never beside
// the link, and has the database's permissions: a change interrupted
// through the link is undone through it (or through the file itself).
TEST(Journal, TheJournalLiesBesideTheRealFileWithItsPermissions) {
    jetwrite::OutputDir out("journal-link");
    const path file = out / "real.mdb", link = out / "link.mdb";
    MakeDatabase(file, 100);
    ::chmod(file.c_str(), 0600);
    jetwrite::fs::create_symlink(file, link);
    const std::string before = Bytes(file);
    EndsWithoutClosing(link, RowsLeftOpen(100, 400));
    const path journal = jet::Journal::PathFor(file.string());
    EXPECT_EQ(journal.filename(), "real.mdb-journal");
    EXPECT_EQ(jet::Journal::PathFor(link.string()), journal.string());
    EXPECT_FALSE(jetwrite::fs::exists(link.string() + "-journal"));
    struct stat st {};
    ASSERT_EQ(::stat(journal.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    { jet::Database db(link.string()); }
    EXPECT_FALSE(jetwrite::fs::exists(journal));
    EXPECT_TRUE(Bytes(file) == before);
    ReadersAgree(file, 100);
}

// A journal whose database was removed stops a new database of that name
// with a message saying what to do, and nothing else: once it is moved
// away, the database is created.
TEST(Journal, AJournalOfARemovedDatabaseIsNamedWhenANewOneIsCreated) {
    jetwrite::OutputDir out("journal-orphan");
    const path file = out / "a.mdb";
    MakeDatabase(file, 10);
    EndsWithoutClosing(file, RowsLeftOpen(10, 20));
    const path journal = jet::Journal::PathFor(file.string());
    jetwrite::fs::remove(file);
    try {
        jet::Engine::CreateDatabase(file.string());
        ADD_FAILURE() << "created";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("a.mdb-journal was left by an interrupted change to "
                                             "an earlier a.mdb, which is gone"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(jetwrite::fs::exists(file));
    jetwrite::fs::rename(journal, out / "old-journal");
    jet::Engine::CreateDatabase(file.string());
    { jet::Engine e(file.string()); }
    EXPECT_TRUE(jetwrite::fs::exists(file));
}
