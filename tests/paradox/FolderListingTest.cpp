// A folder's listing is kept while the folder is unchanged, so that opening
// each of many tables does not list the folder again. What is kept must never
// hide a change: each step below lists a folder left alone for an hour (so
// its listing is kept), changes it and asks again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "paradox/CompanionFiles.h"
#include "paradox/FileReader.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

class FolderListing : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tabhaul_listing_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const char* name : {"T.DB", "T.PX", "T.MB", "OTHER.DB"}) Touch(name);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Touch(const std::string& name) const { std::ofstream(dir_ / name) << "x"; }
    // Dates the folder an hour back, as a folder nobody has changed lately.
    void Settle() const {
        fs::last_write_time(dir_, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    std::vector<std::string> Companions(const std::string& base) const {
        std::vector<std::string> names;
        for (const fs::path& p : CompanionFiles(dir_, base)) names.push_back(p.filename().string());
        return names;
    }

    fs::path dir_;
};

TEST_F(FolderListing, KeptListingFollowsEveryChange) {
    using Names = std::vector<std::string>;
    struct Step {
        const char* what;
        std::function<void()> change;
        Names companions;  // of T afterwards
    };
    const Step steps[] = {
        {"a file added", [&] { Touch("T.VAL"); }, Names{"T.DB", "T.MB", "T.PX", "T.VAL"}},
        {"a file removed", [&] { fs::remove(dir_ / "T.PX"); }, Names{"T.DB", "T.MB", "T.VAL"}},
        {"a file renamed", [&] { fs::rename(dir_ / "T.MB", dir_ / "t.mb"); },
         Names{"T.DB", "T.VAL", "t.mb"}},
        {"a folder added", [&] { fs::create_directory(dir_ / "T.X02"); },
         Names{"T.DB", "T.VAL", "T.X02", "t.mb"}},
        {"the folder replaced by another of the same name",
         [&] {
             fs::rename(dir_, dir_.string() + ".old");
             fs::create_directories(dir_);
             Touch("T.DB");
         },
         Names{"T.DB"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Settle();
        Companions("T");  // lists the folder, now settled, and keeps the listing
        Companions("T");
        step.change();
        EXPECT_EQ(Companions("T"), step.companions);
    }
    fs::remove_all(dir_.string() + ".old");
}

TEST_F(FolderListing, FileFoundIgnoringCaseAfterAChange) {
    Settle();
    EXPECT_EQ(FindFileIgnoringCase(dir_.string(), "t.mb"), (dir_ / "T.MB").string());
    fs::rename(dir_ / "T.MB", dir_ / "t.Mb");
    EXPECT_EQ(FindFileIgnoringCase(dir_.string(), "T.MB"), (dir_ / "t.Mb").string());
    Settle();
    EXPECT_EQ(FindFileIgnoringCase(dir_.string(), "T.MB"), (dir_ / "t.Mb").string());
    fs::remove(dir_ / "t.Mb");
    EXPECT_EQ(FindFileIgnoringCase(dir_.string(), "T.MB"), "");
    // Another folder is not answered from this one's listing.
    const fs::path other = dir_ / "sub";
    fs::create_directory(other);
    std::ofstream(other / "t.mb") << "x";
    EXPECT_EQ(FindFileIgnoringCase(other.string(), "T.MB"), (other / "t.mb").string());
}

}  // namespace
