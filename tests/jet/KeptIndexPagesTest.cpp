// The system tables' index pages are kept parsed from one statement to the
// next. What a tree sees through the kept pages must be what the file holds
// after a write to the page by any path (another tree, a whole page written,
// a statement undone); a tree's own stores keep the page as written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "jet/Database.h"
#include "jet/Format.h"
#include "jet/Writer.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexStore.h"
#include "jet/index/IndexTree.h"
#include "jet/pages/Statement.h"
#include "jet/records/TableDef.h"

using namespace jet;
namespace fs = std::filesystem;

namespace {

IndexEntry Entry(int32_t key) {
    IndexEntry e;
    e.Key = EncodeIndexKey({{ColumnType::Long, true}}, {Variant::FromInteger(key)});
    e.DataPage = 0x7000;
    e.Row = uint8_t(key & 0x7F);
    return e;
}

struct Fixture {
    fs::path Path;
    std::unique_ptr<Database> Db;
    uint32_t Root = 0;

    explicit Fixture(const std::string& name) {
        Path = fs::temp_directory_path() /
               ("tabhaul-kept-" + name + "-" + std::to_string(::getpid()) + ".mdb");
        fs::remove(Path);
        Writer::CreateDatabase(Path.string());
        Db = std::make_unique<Database>(Path.string());
        // MSysObjects' first index: one root leaf in a new database.
        const TableDef def = TableDef::Read(Db->File(), format::kCatalogTdefPage, "MSysObjects");
        Root = def.RealIndexes.at(0).RootPage;
    }
    ~Fixture() {
        Db.reset();
        std::error_code ec;
        fs::remove(Path, ec);
        fs::remove(Path.string() + "-journal", ec);
    }

    // A tree as a statement opens it: through the kept pages or not.
    bool Contains(int32_t key, bool kept = true) {
        PageFileIndexStore store(Db->File(), "index");
        if (kept) store.KeepParsedIn(&Db->SystemIndexPages());
        return IndexTree(store, Root, format::kCatalogTdefPage).ContainsKey(Entry(key).Key);
    }
    void Insert(int32_t key, bool kept) {
        PageFileIndexStore store(Db->File(), "index");
        if (kept) store.KeepParsedIn(&Db->SystemIndexPages());
        IndexTree(store, Root, format::kCatalogTdefPage).Insert(Entry(key), true);
    }
};

TEST(KeptIndexPages, AWriteByAnyPathIsSeenByTheNextTree) {
    struct Case {
        const char* Name;
        // Changes the root leaf so that key 5000 is there afterwards
        // (`present`) or not, with the kept pages holding it as before.
        std::function<void(Fixture&)> Change;
        bool Present;
    };
    const Case cases[] = {
        {"another tree inserts", [](Fixture& f) { f.Insert(5000, false); }, true},
        {"the page is written whole",
         [](Fixture& f) {
             f.Insert(5000, false);
             const Page before = *f.Db->File().Read(f.Root);
             f.Insert(5001, true);  // kept as written, then overwritten below
             ASSERT_TRUE(f.Db->SystemIndexPages().Find(f.Root));
             f.Db->File().Write(f.Root, before);
             EXPECT_FALSE(f.Contains(5001));
         },
         true},
        {"a statement is undone",
         [](Fixture& f) {
             StatementScope statement(f.Db->File());
             f.Insert(5000, true);
             ASSERT_TRUE(f.Contains(5000));  // kept as the tree wrote it
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f(std::to_string(&c - cases));
        ASSERT_FALSE(f.Contains(5000));
        ASSERT_TRUE(f.Db->SystemIndexPages().Find(f.Root)) << "the root leaf is kept once parsed";
        c.Change(f);
        EXPECT_EQ(f.Contains(5000), c.Present);
        EXPECT_EQ(f.Contains(5000, false), c.Present) << "the file itself";
    }
}

TEST(KeptIndexPages, ATreesOwnWritesStayKept) {
    // Entries added by trees through the kept pages, one tree per entry as
    // statements do: each next tree finds the root kept and sees them all,
    // and the file agrees.
    Fixture f("own");
    for (int32_t key = 1; key <= 40; ++key) {
        f.Insert(key, true);
        ASSERT_TRUE(f.Db->SystemIndexPages().Find(f.Root));
    }
    for (int32_t key = 1; key <= 40; ++key) {
        EXPECT_TRUE(f.Contains(key));
        EXPECT_TRUE(f.Contains(key, false));
    }
    EXPECT_FALSE(f.Contains(41));
}

}  // namespace
