// Decoding of a table's 8-bit (and, for the East Asian code pages, double-byte)
// text into UTF-8. Field names, Alpha values and memo text all pass through here.
//
// Supported code pages: the DOS pages 437, 737, 775, 850, 852, 855, 857, 860,
// 861, 862, 863, 864, 865, 866, 869, the Windows pages 874, 1250-1258, the
// double-byte Windows pages 932, 936, 949, 950, and 1051 (HP Roman-8, used by
// tables with the "BLROM800" sort order). Any other number is an Exception.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace paradox {

class CodePage {
  public:
    explicit CodePage(int number);  // throws Exception for an unsupported page
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    int Number() const { return FNumber; }
    // Appends the UTF-8 form of the bytes to `out` (which is cleared first).
    void DecodeInto(const uint8_t* data, size_t size, std::string& out) const;
    std::string Decode(const uint8_t* data, size_t size) const {
        std::string s;
        DecodeInto(data, size, s);
        return s;
    }
    std::string Decode(const std::string& raw) const {
        return Decode(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    }

    static bool IsSupported(int number);
    static std::vector<int> Supported();

    // The code page a table without a stored one implies by its sort-order name
    // ("cyrr" → 866, "BLROM800" → 1051...), or 0 when the name says nothing.
    static int FromSortOrderName(const std::string& rawName);

  private:
    struct Converter;
    int FNumber;
    bool FSingleByte = true;
    // Single-byte pages: the UTF-8 form of every byte, up to 3 bytes each.
    std::array<std::array<char, 4>, 256> FTable{};
    std::array<uint8_t, 256> FLength{};
    std::unique_ptr<Converter> FConverter;  // double-byte pages
};

}  // namespace paradox
