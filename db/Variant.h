// One field value: null or one of the kinds below. Conversions between kinds
// are those a user expects; one that cannot be made (text that is no number, a
// value outside the target range) throws Exception naming both kinds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/DateTime.h"

using TBytes = std::vector<uint8_t>;

class Variant {
  public:
    enum class Kind { Null, Integer, Double, Currency, DateTime, Boolean, Text, Bytes };

    Variant() = default;
    static Variant FromInteger(int64_t v);
    static Variant FromDouble(double v);
    static Variant FromCurrency(int64_t scaled);  // value × 10,000, exact to 4 decimals
    static Variant FromDateTime(TDateTime v);
    static Variant FromBoolean(bool v);
    static Variant FromText(std::string v);  // UTF-8
    static Variant FromBytes(TBytes v);

    Kind GetKind() const { return FKind; }
    bool IsNull() const { return FKind == Kind::Null; }

    int64_t AsInteger() const;  // doubles and currency round half to even
    double AsFloat() const;
    int64_t AsCurrency() const;  // scaled by 10,000
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    std::string AsString() const;  // text as is; bytes as their raw bytes
    // The text of a Text value without copying it (empty for other kinds).
    const std::string& TextRef() const { return FText; }
    TBytes AsBytes() const;  // text as its UTF-8 bytes

    bool operator==(const Variant& o) const;

  private:
    Kind FKind = Kind::Null;
    int64_t FInt = 0;    // Integer, Currency (scaled), Boolean (0/1)
    double FDouble = 0;  // Double, DateTime
    std::string FText;   // Text
    TBytes FBytes;       // Bytes
};

const char* VariantKindName(Variant::Kind kind);

// Shortest decimal text that reads back as the same double ("0.1", "-0", "1e+300").
std::string FormatDouble(double v);
// Currency scaled by 10,000 as a plain decimal: "12.5", "-0.0001", "7".
std::string FormatCurrency(int64_t scaled);
