/*
 * Turns the raw bytes of record fields into native values, and maps field codes to stored sizes
 * and dataset types. Integers are big-endian with the sign bit flipped, which makes byte order
 * follow value order; the decoders undo this. The decoders do not test for null: zero bytes still
 * decode to something, so IsNullBytes or IsNullBcd has to come first.
 */
#include "paradox/FieldCodec.h"

#include <cmath>
#include <cstring>

#include "paradox/Format.h"

namespace paradox {

namespace {
// TDateTime day 0 (1899-12-30) as a Paradox day number.
constexpr int64_t kDay1899 = kDateDayOf1970 - kUnixEpochDay;
}  // namespace

// Gives 0 for an unknown code and for a blob field too short to hold its 10-byte tail; fixed-size
// types ignore `declared`.
size_t StoredFieldSize(uint8_t code, uint8_t declared) {
    switch (code) {
        case kFtAlpha:
        case kFtBytes:
            return declared;
        case kFtDate:
            return kDateSize;
        case kFtShort:
            return kShortSize;
        case kFtLong:
        case kFtAutoInc:
            return kLongSize;
        case kFtMoney:
        case kFtNumber:
        case kFtTimestamp:
            return kDoubleSize;
        case kFtLogical:
            return kLogicalSize;
        case kFtTime:
            return kTimeSize;
        case kFtBcd:
            return kBcdSize;
        case kFtMemo:
        case kFtBinary:
        case kFtFmtMemo:
        case kFtOle:
        case kFtGraphic:
            return declared >= kBlobTailSize ? declared : 0;
        default:
            return 0;
    }
}

TFieldType FieldTypeFor(uint8_t code, bool enableBcd) {
    switch (code) {
        case kFtAlpha:
            return ftString;
        case kFtDate:
            return ftDate;
        case kFtShort:
            return ftSmallint;
        case kFtLong:
            return ftInteger;
        case kFtMoney:
            return ftCurrency;
        case kFtNumber:
            return ftFloat;
        case kFtLogical:
            return ftBoolean;
        case kFtMemo:
            return ftMemo;
        case kFtBinary:
            return ftBlob;
        case kFtFmtMemo:
            return ftFmtMemo;
        case kFtOle:
            return ftParadoxOle;
        case kFtGraphic:
            return ftGraphic;
        case kFtTime:
            return ftTime;
        case kFtTimestamp:
            return ftDateTime;
        case kFtAutoInc:
            return ftAutoInc;
        case kFtBcd:
            return enableBcd ? ftBCD : ftFloat;
        case kFtBytes:
            return ftBytes;
        default:
            return ftUnknown;
    }
}

bool IsBlobCode(uint8_t c) {
    return c == kFtMemo || c == kFtBinary || c == kFtFmtMemo || c == kFtOle || c == kFtGraphic;
}

bool IsNullBytes(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Bytes 80 05 give 5 and 7F FF give -1; the null pattern 00 00 would give -32768.
int16_t DecodeShort(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8 | p[1]) ^ 0x8000));
}

int32_t DecodeLong(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return static_cast<int32_t>(v ^ 0x80000000u);
}

double DecodeDouble(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    // A set top bit marks a positive number with only that bit flipped; a negative one has all
    // bits inverted. BF F0 and six zero bytes give 1.0, while eight zero bytes would give a NaN.
    if (v & 0x8000000000000000ull)
        v &= ~0x8000000000000000ull;
    else
        v = ~v;
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

bool IsNullBcd(const uint8_t* p) {
    return (p[0] & kBcdNotNull) == 0 && IsNullBytes(p + 1, kBcdSize - 1);
}

std::string DecodeBcd(const uint8_t* p, unsigned scale) {
    if (scale > kBcdMaxScale) scale = kBcdMaxScale;
    const bool negative = (p[0] & kBcdPositive) == 0;
    char digits[kBcdDigits];
    bool stopped = false;
    for (size_t i = 0; i < kBcdDigits; ++i) {
        uint8_t byte = p[1 + i / 2];
        uint8_t nib = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
        // Negative numbers store each digit complemented (C stands for 3), so this must precede
        // the range test.
        if (negative) nib ^= 0x0F;
        // From the first nibble that is no digit onwards, the rest reads as zeros.
        if (nib > 9) stopped = true;
        digits[i] = stopped ? '0' : static_cast<char>('0' + nib);
    }
    const size_t intDigits = kBcdDigits - scale;
    // One integer digit is kept: at scale 2, digits ending in 12345 give 123.45 and a lone 5 gives
    // 0.05.
    size_t first = 0;
    while (first + 1 < intDigits && digits[first] == '0') ++first;
    std::string s;
    s.reserve(kBcdDigits + 3);
    bool zero = true;
    for (char c : digits)
        if (c != '0') zero = false;
    // Zero never gets a minus sign, whatever the sign bit says.
    if (negative && !zero) s.push_back('-');
    if (intDigits == 0)
        s.push_back('0');
    else
        s.append(digits + first, intDigits - first);
    if (scale > 0) {
        s.push_back('.');
        s.append(digits + intDigits, scale);
    }
    return s;
}

// Computed in 64 bits, as 25 days of milliseconds already overflow 32.
TDateTime DateFromDays(int32_t day) {
    return MsToDateTime((static_cast<int64_t>(day) - kDay1899) * kMsPerDay);
}

TDateTime TimeFromMs(int32_t ms) { return MsToDateTime(ms); }

TDateTime TimestampFromMs(double ms) {
    // Whole milliseconds; the stored count is a double holding an integer.
    const int64_t whole = static_cast<int64_t>(std::llround(ms));
    // Timestamps count from the same day as dates, so the same shift applies, in milliseconds.
    return MsToDateTime(whole - kDay1899 * kMsPerDay);
}

}  // namespace paradox
