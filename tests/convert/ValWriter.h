// Writes a Paradox validity-check file (.VAL) in the layout of the real
// files of Paradox 5 (version 0x0B): a 0x35-byte header, one entry per
// check, then the footer with the field list. Values are given already
// encoded as a record stores them (the Encode* helpers).
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "db/DateTime.h"

namespace valwriter {

struct Field {
    std::string Name;
    uint8_t Type;  // the Paradox type code
    uint8_t Size;  // its size in the record
};

struct Check {
    // The checks of field `field`, none set yet.
    explicit Check(int field = 0) : Field(field) {}
    int Field = 0;
    bool Required = false;
    std::vector<uint8_t> Minimum, Maximum, Default;  // empty: none
    std::string Picture;                             // empty: none
    std::string Lookup;                              // the lookup table's file name; empty: none
    uint8_t Flags = 0;                               // 0x01 all fields, 0x02 help
};

inline std::vector<uint8_t> BigEndian(uint64_t v, int n) {
    std::vector<uint8_t> b(static_cast<size_t>(n), 0);
    for (int i = n - 1; i >= 0; --i, v >>= 8) b[size_t(i)] = uint8_t(v);
    return b;
}
inline std::vector<uint8_t> EncodeLong(int32_t v) {
    return BigEndian(uint32_t(v) ^ 0x80000000u, 4);
}
inline std::vector<uint8_t> EncodeShort(int16_t v) { return BigEndian(uint16_t(v) ^ 0x8000u, 2); }
inline std::vector<uint8_t> EncodeDouble(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    return BigEndian(bits, 8);
}
inline std::vector<uint8_t> EncodeLogical(bool v) { return {uint8_t(0x80 | (v ? 1 : 0))}; }
inline std::vector<uint8_t> EncodeAlpha(const std::string& s, size_t size) {
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), s.data(), std::min(size, s.size()));
    return b;
}
// A date as the Paradox day number (0001-01-01 is day 1).
inline int32_t ParadoxDay(int year, int month, int day) {
    return int32_t(DaysFromCivil(year, month, day) - DaysFromCivil(1, 1, 1) + 1);
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline std::vector<uint8_t> Build(const std::vector<Field>& fields,
                                  const std::vector<Check>& checks) {
    std::vector<uint8_t> b(0x35, 0);
    b[0] = 1;     // change counter
    b[1] = 0x0B;  // version
    b[2] = uint8_t(checks.size());
    const uint32_t marker = 0x6BE0FCCC;  // any non-zero pointer
    for (const Check& c : checks) {
        std::vector<uint8_t> e(0x1C, 0);
        e[0] = uint8_t(c.Field);
        e[1] = c.Picture.empty() ? 0 : uint8_t(c.Picture.size() + 1);
        e[2] = c.Required ? 1 : 0;
        e[3] = c.Flags;
        if (!c.Lookup.empty()) Put32(e, 0x04, marker);
        if (!c.Minimum.empty()) Put32(e, 0x0C, marker);
        if (!c.Maximum.empty()) Put32(e, 0x10, marker);
        if (!c.Default.empty()) Put32(e, 0x14, marker);
        if (!c.Picture.empty()) Put32(e, 0x18, marker);
        if (!c.Lookup.empty()) {
            std::vector<uint8_t> block = EncodeAlpha(c.Lookup, 0x50);
            e.insert(e.end(), block.begin(), block.end());
        }
        for (const auto* v : {&c.Minimum, &c.Maximum, &c.Default})
            e.insert(e.end(), v->begin(), v->end());
        if (!c.Picture.empty()) {
            e.insert(e.end(), c.Picture.begin(), c.Picture.end());
            e.push_back(0);
        }
        b.insert(b.end(), e.begin(), e.end());
    }
    Put32(b, 0x09, uint32_t(b.size()));  // the footer; no referential integrity
    const size_t n = fields.size();
    b.push_back(uint8_t(n));
    b.push_back(0);
    b.insert(b.end(), 4, 0);
    for (size_t i = 0; i < n; ++i) {
        b.push_back(uint8_t(i + 1));
        b.push_back(0);
    }
    for (const Field& f : fields) {
        b.push_back(f.Type);
        b.push_back(f.Size);
    }
    b.insert(b.end(), 79, 0);  // the stored table name, left empty
    for (const Field& f : fields) {
        b.insert(b.end(), f.Name.begin(), f.Name.end());
        b.push_back(0);
    }
    return b;
}

inline void Write(const std::filesystem::path& path, const std::vector<Field>& fields,
                  const std::vector<Check>& checks) {
    const std::vector<uint8_t> b = Build(fields, checks);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace valwriter
