// The JSON-lines conventions shared by the dump tools: strings, numbers, dates,
// and binary values as {"len": N, "fnv": "<FNV-1a 64 as 16 hex digits>"}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/DateTime.h"

uint64_t Fnv1a64(const uint8_t* data, size_t size);
// A JSON string literal; invalid UTF-8 bytes become U+FFFD.
std::string JsonString(std::string_view utf8);
// A JSON number; NaN and infinities, which JSON lacks, as null.
std::string JsonNumber(double v);
std::string JsonBinary(const uint8_t* data, size_t size);
