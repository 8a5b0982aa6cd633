// Helpers of the Jet read tests: the Access-made fixture files, writable
// temporary copies to damage, and running a program for its output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/Require.h"

namespace jetread {

inline std::filesystem::path FixtureDir() {
    return std::filesystem::path(TABHAUL_SHARED_DIR) / "fixtures" / "mdb";
}

inline std::filesystem::path AceFixtureDir() {
    return std::filesystem::path(TABHAUL_SHARED_DIR) / "fixtures" / "accdb";
}

inline std::filesystem::path Jet3FixtureDir() {
    return std::filesystem::path(TABHAUL_SHARED_DIR) / "fixtures" / "mdb97";
}

// The files of `dir` ending in `extension`, sorted.
inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir,
                                                  const std::string& extension) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == extension) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The Access-made files of the folders TABHAUL_EXTRA_FIXTURES names whose
// version byte (0x14: 0 Access 97, 1 Access 2000-2003, 2 and up Access
// 2007 and later) is in [low, high], each folder sorted; a file named as
// one in `fixtures` is left out, so the same file is not taken twice.
inline std::vector<std::filesystem::path> ExtraFiles(
    uint8_t low, uint8_t high, const std::vector<std::filesystem::path>& fixtures) {
    std::vector<std::filesystem::path> out;
    for (const std::filesystem::path& dir : testenv::ExtraFixtureFolders()) {
        std::vector<std::filesystem::path> files = FilesIn(dir, ".mdb"),
                                           ace = FilesIn(dir, ".accdb");
        files.insert(files.end(), ace.begin(), ace.end());
        for (const std::filesystem::path& f : files) {
            if (std::any_of(fixtures.begin(), fixtures.end(),
                            [&](const auto& known) { return known.filename() == f.filename(); }))
                continue;
            std::ifstream in(f, std::ios::binary);
            char version = 0;
            if (!in.seekg(0x14) || !in.get(version)) continue;
            if (uint8_t(version) >= low && uint8_t(version) <= high) out.push_back(f);
        }
    }
    return out;
}

// Every Access 2000-2003 (Jet 4) .mdb fixture, sorted.
inline std::vector<std::filesystem::path> Fixtures() { return FilesIn(FixtureDir(), ".mdb"); }

// The Access 97 (Jet 3) fixtures, sorted.
inline std::vector<std::filesystem::path> Jet3Fixtures() {
    return FilesIn(Jet3FixtureDir(), ".mdb");
}

// Every Access-made file the engine must read and write: the .mdb fixtures,
// then the .accdb ones (Access 2007 to 2019), each folder sorted.
inline std::vector<std::filesystem::path> JetAndAceFixtures() {
    std::vector<std::filesystem::path> out = Fixtures(), ace = FilesIn(AceFixtureDir(), ".accdb");
    out.insert(out.end(), ace.begin(), ace.end());
    return out;
}

// Every Access-made file the reader must read: those above, then the
// Access 97 ones.
inline std::vector<std::filesystem::path> ReadableFixtures() {
    std::vector<std::filesystem::path> out = JetAndAceFixtures(), jet3 = Jet3Fixtures();
    out.insert(out.end(), jet3.begin(), jet3.end());
    return out;
}

// `fixtures`, then the extra files whose version byte is in [low, high].
// The tests whose claim holds for any file Access made (it is read as the
// other readers read it, its keys and pages are Access's, rows and tables
// go into a copy of it) take the files of the extra folders as well; those
// that compare with what the fixtures happen to hold do not.
inline std::vector<std::filesystem::path> WithExtras(std::vector<std::filesystem::path> fixtures,
                                                     uint8_t low, uint8_t high) {
    const std::vector<std::filesystem::path> extra = ExtraFiles(low, high, fixtures);
    fixtures.insert(fixtures.end(), extra.begin(), extra.end());
    return fixtures;
}

inline std::vector<std::filesystem::path> ReadableFixturesAndExtras() {
    return WithExtras(ReadableFixtures(), 0, 255);
}

inline std::vector<std::filesystem::path> Jet3FixturesAndExtras() {
    return WithExtras(Jet3Fixtures(), 0, 0);
}

#define SKIP_WITHOUT_FIXTURES()      \
    if (jetread::Fixtures().empty()) \
    SKIP_MISSING() << "no Jet fixtures in " << jetread::FixtureDir()

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A folder of the test's own under the system's temporary folder, removed
// when the object goes.
class TempDir {
  public:
    TempDir() {
        auto base = std::filesystem::temp_directory_path();
        for (int i = 0;; ++i) {
            FPath = base / ("jetread-" + std::to_string(::getpid()) + "-" + std::to_string(i));
            if (std::filesystem::create_directory(FPath)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, ec);
        for (const auto& e : std::filesystem::directory_iterator(FPath, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(FPath, ec);
    }
    const std::filesystem::path& Path() const { return FPath; }
    // Writes `bytes` as a new file in the folder.
    std::filesystem::path File(const std::string& name, const std::vector<uint8_t>& bytes) const {
        auto p = FPath / name;
        WriteAll(p, bytes);
        return p;
    }

  private:
    std::filesystem::path FPath;
};

// Runs a shell command; its standard output, and its exit status in `status`.
inline std::string Run(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = ::pclose(p);
    return out;
}

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace jetread
