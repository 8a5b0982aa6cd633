// Date/Time Extended values (Access 2019 and later). The row holds ASCII
// text of a fixed size: 19 digits of days since 0001-01-01, ':', 19 digits
// of 100-nanosecond ticks since midnight, ':' and the digits of precision,
// padded with NULs. The engine keeps a value as that text (nothing of it is
// lost, and an index key is made of its bytes); ExtendedDateShown gives it
// as a date and time for people.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jet {

// The stored text of a value, without the padding after it.
std::string ExtendedDateStored(const uint8_t* data, size_t size);

// The bytes a row holds for the stored text (padded to the column's size):
// what an index key is made of.
std::vector<uint8_t> ExtendedDateBytes(const std::string& stored);

// "YYYY-MM-DD HH:MM:SS.fffffff"; text of any other shape than the one
// above is given back as it is.
std::string ExtendedDateShown(const std::string& stored);

}  // namespace jet
