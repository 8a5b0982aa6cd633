#include "cli/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "db/Utf8.h"

namespace {

constexpr int kBarWidth = 24;
// A live line is redrawn at most this often.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
// The terminal's width when it cannot be learnt.
constexpr size_t kDefaultWidth = 80;

// The columns of the terminal on standard error: the terminal's own size,
// else COLUMNS, else 80.
size_t TerminalWidth() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const long n = std::strtol(columns, &end, 10);
        if (end != columns && *end == '\0' && n > 0 && n < 10000) return size_t(n);
    }
    return kDefaultWidth;
}

// `line` cut to at most `width` characters (UTF-8 sequences kept whole).
std::string Cut(const std::string& line, size_t width) {
    return line.substr(0, Utf8PrefixBytes(line, width));
}

}  // namespace

TProgress::TProgress(Flags flags) : FQuiet(flags.Quiet), FTerminal(flags.Terminal) {}

std::string TProgress::Grouped(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

double TProgress::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
}

void TProgress::Start(const std::string& action, const std::string& table) {
    Clear();
    FAction = action;
    FTable = table;
    FDone = 0;
    FTotal = -1;
    FStart = std::chrono::steady_clock::now();
    FLastDraw = {};
    if (FTerminal && !FQuiet) Draw();
}

void TProgress::Rows(int64_t done, int64_t total) {
    FDone = done;
    FTotal = total;
    if (!FTerminal || FQuiet) return;
    const auto now = std::chrono::steady_clock::now();
    if (FShown && done != total && now - FLastDraw < kRedrawEvery) return;
    Draw();
}

void TProgress::Draw() {
    std::string line = FAction + " " + FTable;
    if (FTotal >= 0) {
        const double part = FTotal > 0 ? double(FDone) / double(FTotal) : 1.0;
        const int filled = static_cast<int>(part * kBarWidth + 0.5);
        line += " [" + std::string(size_t(filled), '#') +
                std::string(size_t(kBarWidth - filled), '-') + "] " + Grouped(FDone) + "/" +
                Grouped(FTotal) + " rows";
        const double seconds = Seconds();
        if (seconds > 0.2)
            line += ", " + Grouped(static_cast<int64_t>(double(FDone) / seconds)) + " rows/s";
    } else {
        line += " ...";
    }
    // One column less than the terminal has, so that the line never wraps
    // (a wrapped line could not be redrawn in place); asked at each draw, as
    // the window may have been resized.
    const size_t width = TerminalWidth();
    line = Cut(line, width > 1 ? width - 1 : 1);
    std::cerr << "\r" << line << "\x1b[K" << std::flush;
    FShown = true;
    FLastDraw = std::chrono::steady_clock::now();
}

void TProgress::Clear() {
    if (!FShown) return;
    std::cerr << "\r\x1b[K" << std::flush;
    FShown = false;
}

void TProgress::Finish(const std::string& line) {
    Clear();
    if (!FQuiet) std::cerr << line << "\n" << std::flush;
}

void TProgress::Print(const std::string& line) {
    Clear();
    std::cerr << line << "\n" << std::flush;
}
