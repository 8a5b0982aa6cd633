#include "cli/Progress.h"

#include <cstdio>
#include <iostream>

namespace {

constexpr int kBarWidth = 24;
// A live line is redrawn at most this often.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
// The live line is cut to this many characters so that it never wraps on a
// usual terminal (a wrapped line could not be redrawn in place).
constexpr size_t kLineWidth = 79;

}  // namespace

TProgress::TProgress(bool quiet, bool terminal) : FQuiet(quiet), FTerminal(terminal) {}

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
    if (line.size() > kLineWidth) line.resize(kLineWidth);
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
