/*
 * Carries a Date/Time Extended value between a row's fixed-size bytes and a string, and turns its
 * two 19-digit numbers into a readable date and time. Only ExtendedDateShown looks inside the
 * text.
 */
#include "jet/text/ExtendedDate.h"

#include <cstdio>

#include "db/DateTime.h"
#include "jet/Format.h"

namespace jet {

std::string ExtendedDateStored(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    return text;
}

std::vector<uint8_t> ExtendedDateBytes(const std::string& stored) {
    std::vector<uint8_t> bytes(stored.begin(), stored.end());
    // Pads only: longer text is not cut.
    if (bytes.size() < format::kDateExtSize) bytes.resize(format::kDateExtSize, 0);
    return bytes;
}

std::string ExtendedDateShown(const std::string& stored) {
    constexpr size_t kDigits = 19;
    // Nineteen digits stay below 10^19, which fits in a uint64_t, so the sum cannot overflow.
    auto number = [&](size_t at, uint64_t& out) {
        out = 0;
        for (size_t i = at; i < at + kDigits; ++i) {
            if (stored[i] < '0' || stored[i] > '9') return false;
            out = out * 10 + uint64_t(stored[i] - '0');
        }
        return true;
    };
    constexpr uint64_t kTicksPerSecond = 10'000'000, kTicksPerDay = 86'400 * kTicksPerSecond;
    constexpr uint64_t kLastDay = 3'652'058;  // 9999-12-31
    uint64_t days = 0, ticks = 0;
    // The length test comes first because the later ones index into the text.
    if (stored.size() < 2 * kDigits + 1 || stored[kDigits] != ':' || !number(0, days) ||
        !number(kDigits + 1, ticks) || days > kLastDay || ticks >= kTicksPerDay)
        return stored;
    int64_t year;
    int month, day;
    CivilFromDays(DaysFromCivil(1, 1, 1) + int64_t(days), year, month, day);
    // For example 450000012345 ticks are 45000 seconds and 12345 ticks: 12:30:00.0012345.
    const uint64_t seconds = ticks / kTicksPerSecond;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%07d", int(year), month, day,
                  int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60),
                  int(ticks % kTicksPerSecond));
    return buf;
}

}  // namespace jet
