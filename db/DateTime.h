// Dates and times as the program passes them around: TDateTime, a double
// counting days from 1899-12-30 00:00 (the Jet and Delphi convention). The
// integral part is the day; the fraction is the time of day, and for days
// before 1899-12-30 the fraction counts away from zero (-1.25 is 1899-12-29 06:00).
// Calendar arithmetic is proleptic Gregorian; years may be 0 or negative.
#pragma once

#include <cstdint>
#include <string>

using TDateTime = double;

struct DateTimeParts {
    int64_t Year = 1899;
    int Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

inline constexpr int64_t kMsPerDay = 86400000;
// 1970-01-01, the Unix epoch, as a TDateTime day.
inline constexpr int64_t kUnixEpochDay = 25569;

// Days from 1970-01-01 to the given civil date (negative before it).
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day);

// Whole milliseconds from 1899-12-30 00:00 on a straight time line, and back.
int64_t DateTimeToMs(TDateTime dt);  // rounds to the nearest millisecond
TDateTime MsToDateTime(int64_t ms);

TDateTime EncodeDateTime(const DateTimeParts& p);
DateTimeParts DecodeDateTime(TDateTime dt);

// "YYYY-MM-DD", "HH:MM:SS.mmm", "YYYY-MM-DD HH:MM:SS.mmm"; a year before 1 is
// written with its sign and four digits ("-0001"), year 0 as "0000".
std::string FormatDate(const DateTimeParts& p);
std::string FormatTime(const DateTimeParts& p);
std::string FormatDateTime(const DateTimeParts& p);

// Parses "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.mmm]]" or "HH:MM[:SS[.mmm]]"; false when malformed.
bool ParseDateTime(const std::string& text, TDateTime& out);
