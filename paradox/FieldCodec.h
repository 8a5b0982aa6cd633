// Decoding of one stored field value. User data is big-endian; integers and
// doubles have their sign bit flipped so that the bytes sort like the values:
//
//   Short/Long/Autoinc/Date/Time  value XOR sign bit, big-endian
//   Number/Money/Timestamp        positive: sign bit set; negative: every bit inverted
//   Logical                       0x80 false, 0x81 true
//   BCD                           byte 0 [positive:1][not null:1][scale:6], then
//                                 32 digit nibbles; a negative value has every
//                                 nibble complemented
//
// A field whose bytes are all zero is null (Alpha: first byte zero; BCD: also
// byte 0 without the not-null bit over zero digits). Time 0x80000000 is midnight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "db/DateTime.h"
#include "db/FieldType.h"

namespace paradox {

// Bytes a field of this type occupies in a record, or 0 for an unknown type code.
size_t StoredFieldSize(uint8_t typeCode, uint8_t declaredSize);
// The field type the table reports; BCD as ftFloat unless enableBcd.
TFieldType FieldTypeFor(uint8_t typeCode, bool enableBcd);
bool IsBlobCode(uint8_t typeCode);

bool IsNullBytes(const uint8_t* p, size_t n);

int16_t DecodeShort(const uint8_t* p);
int32_t DecodeLong(const uint8_t* p);   // Long, Autoinc, Date (days), Time (ms)
double DecodeDouble(const uint8_t* p);  // Number, Money, Timestamp (ms)
bool IsNullBcd(const uint8_t* p);
// The decimal text of a BCD value, with exactly `scale` decimals ("-1.23", "0.00").
// Nibbles above 9, which some files hold past the significant digits, end the
// number: they and every digit after them count as 0.
std::string DecodeBcd(const uint8_t* p, unsigned scale);

// Paradox day numbers (0001-01-01 = day 1) and millisecond counts to TDateTime.
TDateTime DateFromDays(int32_t day);
TDateTime TimeFromMs(int32_t ms);
TDateTime TimestampFromMs(double ms);

}  // namespace paradox
