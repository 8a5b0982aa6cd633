/*
 * Converts between calendar fields, TDateTime and text by way of one straight count of
 * milliseconds. Encoding turns the date into a day number, adds the time of day and lets
 * MsToDateTime apply the sign rule for days before 1899-12-30; decoding rounds to milliseconds
 * first and then splits day from time. Parsing fills the same parts and ends in EncodeDateTime.
 */
#include "db/DateTime.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr int64_t kDays1899 = -kUnixEpochDay;  // 1899-12-30 counted from 1970-01-01

// Rounds toward minus infinity where C++ division rounds toward zero: -1 by 400 gives -1, not 0,
// so the remainders taken from it stay in 0..b-1 for dates before the epoch.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The sign is written apart because the width in %04lld would count it: -1 would come out as
// "-001".
std::string Year4(int64_t y) {
    char buf[32];
    if (y < 0)
        std::snprintf(buf, sizeof buf, "-%04lld", static_cast<long long>(-y));
    else
        std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(y));
    return buf;
}
}  // namespace

// Howard Hinnant's civil-calendar algorithms (era-based, exact for any year).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (m + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468
    // = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& year, int& month, int& day) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives the year within the era: 135080 - 92 +
    // 3 - 0 = 134991, hence 369.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

int64_t DateTimeToMs(TDateTime dt) {
    double dayPart = std::trunc(dt);
    // The time of day runs forward even on a negative day: -1.25 gives -86400000 + 21600000 =
    // -64800000.
    double frac = std::fabs(dt - dayPart);
    return static_cast<int64_t>(dayPart) * kMsPerDay +
           static_cast<int64_t>(std::llround(frac * static_cast<double>(kMsPerDay)));
}

TDateTime MsToDateTime(int64_t ms) {
    int64_t day = FloorDiv(ms, kMsPerDay);
    int64_t rest = ms - day * kMsPerDay;
    double frac = static_cast<double>(rest) / static_cast<double>(kMsPerDay);
    return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

TDateTime EncodeDateTime(const DateTimeParts& p) {
    int64_t day = DaysFromCivil(p.Year, p.Month, p.Day) - kDays1899;
    int64_t ms =
        ((static_cast<int64_t>(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond;
    return MsToDateTime(day * kMsPerDay + ms);
}

DateTimeParts DecodeDateTime(TDateTime dt) {
    // Rounding comes before the split, so a time that rounds up to 24:00 moves to the next day
    // instead of showing hour 24.
    int64_t ms = DateTimeToMs(dt);
    int64_t day = FloorDiv(ms, kMsPerDay);
    int64_t rest = ms - day * kMsPerDay;
    DateTimeParts p;
    CivilFromDays(day + kDays1899, p.Year, p.Month, p.Day);
    p.Millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    p.Second = static_cast<int>(rest % 60);
    rest /= 60;
    p.Minute = static_cast<int>(rest % 60);
    p.Hour = static_cast<int>(rest / 60);
    return p;
}

std::string FormatDate(const DateTimeParts& p) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "-%02d-%02d", p.Month, p.Day);
    return Year4(p.Year) + buf;
}

std::string FormatTime(const DateTimeParts& p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", p.Hour, p.Minute, p.Second,
                  p.Millisecond);
    return buf;
}

std::string FormatDateTime(const DateTimeParts& p) { return FormatDate(p) + " " + FormatTime(p); }

bool ParseDateTime(const std::string& text, TDateTime& out) {
    DateTimeParts p;
    long long y = 0;
    int mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, n = 0;
    const char* t = text.c_str();
    bool haveDate = false;
    // %n is not counted in the result. For a time alone, such as "06:00", the match stops at the
    // first "-" and t stays at the start.
    if (std::sscanf(t, "%lld-%d-%d%n", &y, &mo, &d, &n) == 3) {
        haveDate = true;
        t += n;
        if (*t == ' ' || *t == 'T') ++t;
    }
    bool haveTime = false;
    if (*t) {
        n = 0;
        int got = std::sscanf(t, "%d:%d%n", &h, &mi, &n);
        if (got != 2) return false;
        t += n;
        if (*t == ':') {
            n = 0;
            if (std::sscanf(t, ":%d%n", &s, &n) != 1) return false;
            t += n;
            if (*t == '.') {
                n = 0;
                if (std::sscanf(t, ".%3d%n", &ms, &n) != 1) return false;
                t += n;
            }
        }
        if (*t) return false;
        haveTime = true;
    }
    if (!haveDate && !haveTime) return false;
    if (haveDate && (mo < 1 || mo > 12 || d < 1 || d > 31)) return false;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
    if (haveDate) {
        p.Year = y;
        p.Month = mo;
        p.Day = d;
    }
    // Without a date, p keeps its default day 1899-12-30, which is day 0: "06:00" gives 0.25.
    p.Hour = h;
    p.Minute = mi;
    p.Second = s;
    p.Millisecond = ms;
    out = EncodeDateTime(p);
    return true;
}
