// The file a --report goes to. The path is checked before anything is
// written: a report must never overwrite the target database, its rollback
// journal or a file of the Paradox folder, however the path names it (a
// relative path, "..", a symbolic link, a hard link). The report is written
// under a temporary name in the same folder and renamed over the path only
// when complete, so that a run that ends part-way never leaves a truncated
// report, nor truncates a file that was there.
#pragma once

#include <string>

class TReportFile {
  public:
    // Checks `path` against the target and the source folder, then creates
    // the temporary file beside it (so that a report that cannot be written
    // is known before the work, not after). Throws an Exception saying why.
    TReportFile(const std::string& path, const std::string& target, const std::string& folder);
    // Removes the temporary file unless Commit put it in place.
    ~TReportFile();
    TReportFile(const TReportFile&) = delete;
    TReportFile& operator=(const TReportFile&) = delete;

    // Writes `text` to the temporary file and renames it over the path;
    // throws when it cannot, leaving whatever was at the path untouched.
    void Commit(const std::string& text);

  private:
    std::string FPath, FTemporary;
    int FFd = -1;
};

// The reason `path` must not receive a report: it is the target, the
// target's journal, or a file of the Paradox folder. Empty when it may.
std::string ReportPathConflict(const std::string& path, const std::string& target,
                               const std::string& folder);
