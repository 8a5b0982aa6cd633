// Checks of files the Jet writer produced, by readers that are not the
// writer: mdb-reader (node, tests/npm/read-mdb.mjs), mdbtools' mdb-export,
// and a walk of every index B-tree against keys recomputed from the rows.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReadFixtures.h"
#include "db/Variant.h"
#include "jet/Database.h"
#include "jet/Format.h"
#include "jet/Schema.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexStore.h"
#include "jet/index/IndexWalker.h"
#include "tests/Require.h"

namespace jetwrite {

namespace fs = std::filesystem;

// A folder for the files a test writes; kept (and its path printed) when
// TABHAUL_KEEP_TEST_FILES is set, so that they can be checked by hand.
class OutputDir {
  public:
    explicit OutputDir(const std::string& test) {
        FKeep = std::getenv("TABHAUL_KEEP_TEST_FILES") != nullptr;
        fs::path base = fs::temp_directory_path() / ("jetwrite-" + std::to_string(::getpid()));
        FPath = base / test;
        fs::remove_all(FPath);
        fs::create_directories(FPath);
    }
    ~OutputDir() {
        if (FKeep) {
            std::cout << "[ kept ] " << FPath.string() << "\n";
            return;
        }
        std::error_code ec;
        fs::remove_all(FPath, ec);
        fs::remove(FPath.parent_path(), ec);  // the process's folder, once empty
    }
    fs::path operator/(const std::string& name) const { return FPath / name; }
    // A writable copy of a fixture.
    fs::path Copy(const fs::path& from, const std::string& name) const {
        fs::path to = FPath / name;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
        return to;
    }

  private:
    fs::path FPath;
    bool FKeep = false;
};

inline bool HaveMdbReader() {
    int status = 0;
    jetread::Run("node --version >/dev/null 2>&1", status);
    return testenv::Present(
        status == 0 && fs::exists(fs::path(TABHAUL_NPM_DIR) / "node_modules" / "mdb-reader") &&
            fs::exists(fs::path(TABHAUL_NPM_DIR) / "read-mdb.mjs"),
        "node with mdb-reader (tests/npm: npm ci)");
}

inline bool HaveMdbTools() {
    int status = 0;
    jetread::Run("mdb-export --version >/dev/null 2>&1", status);
    return testenv::Present(status == 0, "mdbtools (mdb-export)");
}

// One value token of a row line: a JSON value as text, strings unescaped.
struct Token {
    bool IsString = false;
    std::string Text;
};

// Splits "[a, "b", {...}]" into its top-level values; JSON strings are
// unescaped (\uXXXX pairs included) into UTF-8.
std::vector<Token> SplitRow(const std::string& line);

struct ReaderTable {
    std::string Error;  // mdb-reader's message when it cannot read the table
    std::string Head;   // the table's object line
    std::vector<std::vector<Token>> Rows;
};

// Every table of the file as mdb-reader reads it (system tables too).
std::map<std::string, ReaderTable> ReadWithMdbReader(const fs::path& file);

// Rows mdb-export prints for the table (the header line not counted); -1 when it fails.
long MdbExportRows(const fs::path& file, const std::string& table);

// Walks every index of every table (system tables included) and compares
// its entries with the entries the table's live rows call for: same keys,
// same row pointers, same order; the definition's row count with the rows.
// `original`, the file before the test changed it, where its tables' stored
// counts were already off (Access's own tables).
void CheckAllIndexes(const fs::path& file, const fs::path& original = {});

// Compares mdb-reader's view of the table with the rows written (in the
// order of spec.Columns): every value, as that reader prints it.
void ExpectReaderSees(const fs::path& file, const jet::TableSpec& spec,
                      const std::vector<std::vector<Variant>>& rows);

// The expected token of a value as read-mdb.mjs prints it.
std::string ExpectedDate(double v);

}  // namespace jetwrite
