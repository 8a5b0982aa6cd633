// The kinds of database the write tests run their cases on, one table for
// all of them: a new Jet 4 file, a copy of the empty .mdb Access 2003 made,
// copies of the empty .accdb of Access 2007 (General sort version 0) and
// Access 2010 (version 1), a new .accdb, and an Access 97 (Jet 3) file
// (2 KiB pages, text in its code page, Access 97's text keys): a copy of
// testV1997.mdb with its tables dropped, as no empty Access 97 file is at
// hand. A test runs each case on each target; what the target changes (the format, the
// sort order of its text keys, Access's own tables beside ours) must change
// nothing of the outcome.
#pragma once

#include <string>
#include <vector>

#include "WriteCheck.h"
#include "jet/Writer.h"

namespace jetwrite {

struct Target {
    const char* Name;
    const char* Tag;  // in the made file's name: each target writes a file of its own
    // The Access-made file copied, under the fixtures folder; nullptr: a
    // new database of the format the extension names.
    const char* Template;
    const char* Extension;
    // The copy starts without the file's user tables (dropped once per
    // process, the result kept as the template), so that it holds only
    // Access's own tables, as the empty files of the other targets do.
    bool DropTables = false;
};

inline const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"new .mdb", "new", nullptr, ".mdb"},
        {"copy of Access 2003's empty .mdb", "access2003", "mdb/template-empty-v2003.mdb", ".mdb"},
        {"copy of Access 2007's empty .accdb", "access2007", "accdb/empty2007.accdb", ".accdb"},
        {"copy of Access 2010's empty .accdb", "access2010", "accdb/empty2010.accdb", ".accdb"},
        {"new .accdb", "new", nullptr, ".accdb"},
        {"copy of Access 97's testV1997.mdb, emptied", "access97", "mdb97/testV1997.mdb", ".mdb",
         true},
    };
    return targets;
}

// A made target: the file, and the Access-made file it was copied from
// (empty for a new one), whose own tables' stored counts CheckAllIndexes
// takes as they were.
struct MadeTarget {
    fs::path File, Original;
};

inline fs::path FixturePath(const Target& t) {
    return fs::path(TABHAUL_SHARED_DIR) / "fixtures" / t.Template;
}

// The Access-made file a target copies: the fixture itself, or for a
// target that drops its tables the fixture so emptied, made once per
// process in a folder removed when the process ends.
inline fs::path TemplatePath(const Target& t) {
    if (!t.DropTables) return FixturePath(t);
    struct Folder {
        fs::path Path =
            fs::temp_directory_path() / ("jetwrite-templates-" + std::to_string(::getpid()));
        ~Folder() {
            std::error_code ec;
            fs::remove_all(Path, ec);
        }
    };
    static Folder folder;
    const fs::path emptied = folder.Path / (std::string(t.Tag) + t.Extension);
    if (fs::exists(emptied) || !fs::exists(FixturePath(t))) return emptied;
    fs::create_directories(folder.Path);
    const fs::path making = emptied.string() + ".making";
    fs::copy_file(FixturePath(t), making, fs::copy_options::overwrite_existing);
    fs::permissions(making, fs::perms::owner_read | fs::perms::owner_write);
    {
        jet::Writer w(making.string());
        std::vector<std::string> tables;
        for (const jet::SchemaTable& st : w.Db().TablesSchema())
            if (st.TableType == "TABLE") tables.push_back(st.TableName);
        for (const std::string& name : tables) w.DropTable(name);
    }
    fs::rename(making, emptied);
    return emptied;
}

// Whether the target can be made here: a copy needs its Access-made file
// (its absence fails the test when everything is required).
inline bool Available(const Target& t) {
    return t.Template == nullptr ||
           testenv::Present(fs::exists(FixturePath(t)), FixturePath(t).string());
}

// Makes the target at dir/stem-tag + its extension, replacing what was there.
inline MadeTarget MakeTarget(const OutputDir& dir, const Target& t, const std::string& stem) {
    MadeTarget made;
    made.File = dir / (stem + "-" + t.Tag + t.Extension);
    fs::remove(made.File);
    if (t.Template == nullptr) {
        jet::Writer::CreateDatabase(made.File.string());
    } else {
        made.Original = TemplatePath(t);
        dir.Copy(made.Original, made.File.filename().string());
    }
    return made;
}

}  // namespace jetwrite
