// What tabhaul-convert shows on standard error while it works. On a terminal
// the table at hand is a live line (name, a bar, rows done of the total, the
// rate) that each table's final line replaces; otherwise each table gives
// its final line only. Quiet shows nothing. Other output on standard error
// goes through Print, so that it never lands in the middle of a live line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class TProgress {
  public:
    struct Flags {
        bool Quiet = false;     // no progress lines: only failures and the outcome
        bool Terminal = false;  // standard error is a terminal: live lines are drawn
    };
    explicit TProgress(Flags flags);

    // A table begins; `action` names the work ("Converting", "Verifying").
    void Start(const std::string& action, const std::string& table);
    // Rows of the table at hand done so far, of its total.
    void Rows(int64_t done, int64_t total);
    // The table's final line, which replaces its live line; nothing when quiet.
    void Finish(const std::string& line);
    // A line that is shown even when quiet (a failure, a difference).
    void Print(const std::string& line);
    // Removes the live line (before a prompt); the next Rows draws it again.
    void Clear();

    // Seconds since the table began.
    double Seconds() const;
    // "1,234,567".
    static std::string Grouped(int64_t n);

  private:
    void Draw();

    bool FQuiet;
    bool FTerminal;
    bool FShown = false;  // a live line is on the screen
    std::string FAction, FTable;
    int64_t FDone = 0, FTotal = -1;  // -1: not known yet
    std::chrono::steady_clock::time_point FStart, FLastDraw;
};
