/*
 * Holds a field value as a kind plus the one storage member that kind uses, and converts it on
 * request. The From functions set both; the As methods switch on the kind and read the matching
 * member, sending text through the parsers below. Currency stays an integer scaled by 10,000, so
 * it is exact to four decimals, and halves round to even. Null becomes an empty string or empty
 * bytes, but asking it for a number, date or boolean throws.
 */
#include "db/Variant.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "db/Exception.h"

namespace {
// 128-bit arithmetic keeps exact decimal parsing free of overflow checks per digit.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Being noreturn, this can end the default branch of a conversion without a return value after it.
[[noreturn]] void CannotConvert(Variant::Kind from, const char* to) {
    throw Exception(std::string("Could not convert variant of type (") + VariantKindName(from) +
                    ") into type (" + to + ")");
}

[[noreturn]] void OutOfRange(const std::string& value, const char* to) {
    throw Exception("Value " + value + " is out of range for type (" + to + ")");
}

// Strips only spaces, tabs and line ends; text made of nothing else becomes empty, which the
// number parsers reject.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Rounds half to even and checks the int64 range.
int64_t RoundToInt64(double v, const char* to) {
    // NaN and the infinities have no integer value, and casting them to int64_t would be undefined
    // behaviour.
    if (!std::isfinite(v)) OutOfRange(FormatDouble(v), to);
    double r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
    // The limits are -2^63, which int64_t holds, and 2^63, which it does not, hence < on one side
    // and >= on the other. The test uses the rounded value, since that is what gets cast.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) OutOfRange(FormatDouble(v), to);
    return static_cast<int64_t>(r);
}

// Succeeds only when the whole trimmed text is one number: "12x" fails because parsing stops
// before the end, and "1e999" because it exceeds a double. `out` is meaningful only after true.
bool ParseDouble(const std::string& text, double& out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    const char* b = t.data();
    // std::from_chars accepts a leading minus but no plus, so the plus is stepped over here.
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, t.data() + t.size(), out);
    return ec == std::errc() && p == t.data() + t.size();
}

// Exact decimal parse of "[-]digits[.digits]" into value × 10,000 (rounded half even
// beyond four decimals).
bool ParseCurrency(const std::string& text, int64_t& out, bool& overflow) {
    // A false result has two meanings that callers tell apart by this flag: set, the number is too
    // large; clear, the text is not in this plain form, as with "1e3".
    overflow = false;
    std::string t = Trim(text);
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    Int128 v = 0;
    int decimals = 0, digits = 0;
    bool point = false, roundUp = false, sticky = false;
    int next = -1;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        ++digits;
        // Past four decimals the value no longer grows. `next` keeps the fifth digit and `sticky`
        // whether anything nonzero follows it, which is all that rounding needs, however long the
        // fraction is.
        if (point && decimals == 4) {
            if (next < 0)
                next = c - '0';
            else if (c != '0')
                sticky = true;
            continue;
        }
        v = v * 10 + (c - '0');
        if (point) ++decimals;
        // Stopping at 2^100 leaves room in 128 bits for the next digit and for the scaling by up
        // to 10,000 below.
        if (v > (static_cast<Int128>(1) << 100)) {
            overflow = true;
            return false;
        }
    }
    // Rejects a lone sign or point, while ".5" and "5." pass.
    if (digits == 0) return false;
    // Fills up the missing decimals: "12.5" arrives as 125 with one decimal and becomes 125000.
    for (; decimals < 4; ++decimals) v *= 10;
    // An exact half goes to the even neighbour: 0.00015 gives 2 and 0.00025 also gives 2, but
    // 0.000251 is above the half and gives 3. This works on the magnitude, before the sign is
    // applied.
    if (next > 5 || (next == 5 && (sticky || (v & 1)))) roundUp = true;
    if (roundUp) ++v;
    if (neg) v = -v;
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) {
        overflow = true;
        return false;
    }
    out = static_cast<int64_t>(v);
    return true;
}
}  // namespace

// These names appear in conversion errors and differ from the enumerators in places, such as
// "Date" for DateTime and "String" for Text.
const char* VariantKindName(Variant::Kind kind) {
    switch (kind) {
        case Variant::Kind::Null:
            return "Null";
        case Variant::Kind::Integer:
            return "Integer";
        case Variant::Kind::Double:
            return "Double";
        case Variant::Kind::Currency:
            return "Currency";
        case Variant::Kind::DateTime:
            return "Date";
        case Variant::Kind::Boolean:
            return "Boolean";
        case Variant::Kind::Text:
            return "String";
        case Variant::Kind::Bytes:
            return "Array Byte";
    }
    return "Unknown";
}

std::string FormatDouble(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return std::string(buf, p);
}

std::string FormatCurrency(int64_t scaled) {
    bool neg = scaled < 0;
    // Negating in 128 bits keeps the smallest int64_t valid, whose magnitude does not fit in 64
    // bits.
    UInt128 mag =
        neg ? static_cast<UInt128>(-(static_cast<Int128>(scaled))) : static_cast<UInt128>(scaled);
    uint64_t whole = static_cast<uint64_t>(mag / 10000);
    unsigned frac = static_cast<unsigned>(mag % 10000);
    // The sign is written apart from the whole part, which is 0 for values such as -0.0001 and
    // would lose it.
    std::string s = (neg ? "-" : "") + std::to_string(whole);
    if (frac) {
        char buf[8];
        // The zero padding keeps each digit in its place: 125000 gives 12 and ".5000", trimmed to
        // "12.5". As the fraction is not zero, the trimming stops before it reaches the point.
        std::snprintf(buf, sizeof buf, ".%04u", frac);
        std::string f = buf;
        while (f.back() == '0') f.pop_back();
        s += f;
    }
    return s;
}

// Like the other From functions, starts from a null value and fills only the member its kind uses.
// The rest stay zero or empty, which TextRef relies on for kinds other than Text.
Variant Variant::FromInteger(int64_t v) {
    Variant r;
    r.FKind = Kind::Integer;
    r.FInt = v;
    return r;
}
Variant Variant::FromDouble(double v) {
    Variant r;
    r.FKind = Kind::Double;
    r.FDouble = v;
    return r;
}
Variant Variant::FromCurrency(int64_t s) {
    Variant r;
    r.FKind = Kind::Currency;
    r.FInt = s;
    return r;
}
Variant Variant::FromDateTime(TDateTime v) {
    Variant r;
    r.FKind = Kind::DateTime;
    r.FDouble = v;
    return r;
}
Variant Variant::FromBoolean(bool v) {
    Variant r;
    r.FKind = Kind::Boolean;
    r.FInt = v ? 1 : 0;
    return r;
}
Variant Variant::FromText(std::string v) {
    Variant r;
    r.FKind = Kind::Text;
    r.FText = std::move(v);
    return r;
}
Variant Variant::FromBytes(TBytes v) {
    Variant r;
    r.FKind = Kind::Bytes;
    r.FBytes = std::move(v);
    return r;
}

int64_t Variant::AsInteger() const {
    switch (FKind) {
        case Kind::Integer:
            return FInt;
        case Kind::Boolean:
            // True is stored as 1 but converts to -1, here as in AsFloat and AsCurrency.
            return FInt ? -1 : 0;
        case Kind::Double:
        case Kind::DateTime:
            return RoundToInt64(FDouble, "Integer");
        case Kind::Currency: {
            // Division truncates toward zero, so the remainder has the sign of the value and each
            // direction needs its own test. 2.5 (25000) gives 2 and remainder 5000, and stays 2 as
            // 2 is even; 3.5 becomes 4, and -3.5 becomes -4.
            int64_t q = FInt / 10000, r = FInt % 10000;
            if (r > 5000 || (r == 5000 && (q & 1))) ++q;
            if (r < -5000 || (r == -5000 && (q & 1))) --q;
            return q;
        }
        case Kind::Text: {
            std::string t = Trim(FText);
            int64_t v = 0;
            const char* b = t.data();
            if (!t.empty() && *b == '+') ++b;
            auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
            // Must come before the attempt as a double, which would accept digits beyond int64_t
            // and lose their exact value.
            if (ec == std::errc::result_out_of_range) OutOfRange(FText, "Integer");
            if (ec == std::errc() && p == t.data() + t.size() && !t.empty()) return v;
            double d;
            // Takes text that is a number but not plain digits: "2.5" gives 2 and "1e3" gives
            // 1000.
            if (ParseDouble(FText, d)) return RoundToInt64(d, "Integer");
            throw Exception("'" + FText + "' is not a valid integer value");
        }
        default:
            CannotConvert(FKind, "Integer");
    }
}

double Variant::AsFloat() const {
    switch (FKind) {
        case Kind::Integer:
            return static_cast<double>(FInt);
        case Kind::Boolean:
            return FInt ? -1.0 : 0.0;
        case Kind::Double:
        case Kind::DateTime:
            return FDouble;
        case Kind::Currency:
            return static_cast<double>(FInt) / 10000.0;
        case Kind::Text: {
            double d;
            if (ParseDouble(FText, d)) return d;
            throw Exception("'" + FText + "' is not a valid floating point value");
        }
        default:
            CannotConvert(FKind, "Double");
    }
}

int64_t Variant::AsCurrency() const {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 10000;
    switch (FKind) {
        case Kind::Currency:
            return FInt;
        case Kind::Integer:
            // Checked before the multiplication, since signed overflow is undefined behaviour.
            if (FInt > kMax || FInt < -kMax) OutOfRange(std::to_string(FInt), "Currency");
            return FInt * 10000;
        case Kind::Boolean:
            return FInt ? -10000 : 0;
        case Kind::Double:
        case Kind::DateTime: {
            // Through the shortest decimal text that reads back as the same double,
            // so that 0.1 becomes exactly 0.1000 and halves round to even.
            if (!std::isfinite(FDouble)) OutOfRange(FormatDouble(FDouble), "Currency");
            // Scaled by 10,000, the int64_t range ends near 9.22e14, so nothing this large can
            // fit.
            if (std::fabs(FDouble) >= 1e15) OutOfRange(FormatDouble(FDouble), "Currency");
            // Below 2^33 two doubles are far closer than 0.0001 apart, so at
            // most one value of four decimals reads as this double: when the
            // nearest one does, it is the shortest text's value, and the text
            // need not be made.
            if (std::fabs(FDouble) < 8589934592.0) {
                const double scaled = std::nearbyint(FDouble * 10000.0);
                // 0.1 scales to 1000, which divides back to 0.1, and returns here. 0.00005 has no
                // four-decimal value that reads back as itself, so it goes on to the text, where
                // the half rounds to 0.
                if (scaled / 10000.0 == FDouble) return int64_t(scaled);
            }
            // Fixed notation writes out all leading zeros, so a tiny double needs well over 300
            // characters.
            char buf[400];
            auto [p, ec] = std::to_chars(buf, buf + sizeof buf, FDouble, std::chars_format::fixed);
            int64_t v;
            bool overflow;
            if (ec == std::errc() && ParseCurrency(std::string(buf, p), v, overflow)) return v;
            return RoundToInt64(FDouble * 10000.0, "Currency");
        }
        case Kind::Text: {
            int64_t v;
            bool overflow;
            if (ParseCurrency(FText, v, overflow)) return v;
            // Text that is too large is refused here, so the less exact double path only sees
            // other forms, such as "1e3".
            if (overflow) OutOfRange(FText, "Currency");
            double d;
            if (ParseDouble(FText, d)) return RoundToInt64(d * 10000.0, "Currency");
            throw Exception("'" + FText + "' is not a valid currency value");
        }
        default:
            CannotConvert(FKind, "Currency");
    }
}

TDateTime Variant::AsDateTime() const {
    switch (FKind) {
        case Kind::DateTime:
        case Kind::Double:
            return FDouble;
        case Kind::Integer:
            return static_cast<double>(FInt);
        case Kind::Currency:
            return static_cast<double>(FInt) / 10000.0;
        case Kind::Text: {
            TDateTime dt;
            if (ParseDateTime(Trim(FText), dt)) return dt;
            throw Exception("'" + FText + "' is not a valid date and time");
        }
        default:
            CannotConvert(FKind, "Date");
    }
}

bool Variant::AsBoolean() const {
    switch (FKind) {
        case Kind::Boolean:
        case Kind::Integer:
        case Kind::Currency:
            // Currency is tested in its scaled form, so even 0.0001 counts as true.
            return FInt != 0;
        case Kind::Double:
        case Kind::DateTime:
            return FDouble != 0;
        case Kind::Text: {
            std::string t = Trim(FText);
            for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (t == "true" || t == "yes") return true;
            if (t == "false" || t == "no") return false;
            double d;
            // Other text counts by its numeric value: "0.0" is false and "2" is true.
            if (ParseDouble(t, d)) return d != 0;
            throw Exception("Could not convert variant of type (String) into type (Boolean)");
        }
        default:
            CannotConvert(FKind, "Boolean");
    }
}

std::string Variant::AsString() const {
    switch (FKind) {
        case Kind::Null:
            return "";
        case Kind::Text:
            return FText;
        case Kind::Integer:
            return std::to_string(FInt);
        case Kind::Double:
            return FormatDouble(FDouble);
        case Kind::Currency:
            return FormatCurrency(FInt);
        case Kind::Boolean:
            return FInt ? "True" : "False";
        case Kind::Bytes:
            return std::string(FBytes.begin(), FBytes.end());
        case Kind::DateTime: {
            DateTimeParts p = DecodeDateTime(FDouble);
            // Tested first, so a value without a time part is written as a date even when its
            // magnitude is below 1. Otherwise a magnitude below 1 is written as a time alone, and
            // anything else as both.
            bool noTime = p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.Millisecond == 0;
            if (noTime) return FormatDate(p);
            if (std::fabs(FDouble) < 1.0) return FormatTime(p);
            return FormatDateTime(p);
        }
    }
    return "";
}

TBytes Variant::AsBytes() const {
    if (FKind == Kind::Bytes) return FBytes;
    if (FKind == Kind::Null) return {};
    // Kinds other than Bytes and Null give the characters of their text form, not their binary
    // storage: Integer 12 becomes the two bytes "1" and "2".
    std::string s = AsString();
    return TBytes(s.begin(), s.end());
}

bool Variant::operator==(const Variant& o) const {
    // Nothing is converted for the comparison: Integer 1 and Double 1.0 are different values.
    if (FKind != o.FKind) return false;
    switch (FKind) {
        case Kind::Null:
            return true;
        case Kind::Integer:
        case Kind::Currency:
        case Kind::Boolean:
            return FInt == o.FInt;
        case Kind::Double:
        case Kind::DateTime:
            // The sign test separates 0.0 from -0.0, which == takes as equal and FormatDouble
            // writes differently. NaN equals nothing, itself included.
            return FDouble == o.FDouble && std::signbit(FDouble) == std::signbit(o.FDouble);
        case Kind::Text:
            return FText == o.FText;
        case Kind::Bytes:
            return FBytes == o.FBytes;
    }
    return false;
}
