// Text as Jet 3 (Access 97) stores it: names, TEXT and MEMO values in the
// bytes of the database's code page (the header's, repeated in each column
// block), one byte per character in the Windows single-byte pages, one or
// two in the East Asian double-byte ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace jet {

class CodePageText {
  public:
    // The converter of a code page, made once and kept; a page ICU does not
    // know is refused with an Exception naming it.
    static const CodePageText& For(uint16_t codePage);
    ~CodePageText();
    CodePageText(const CodePageText&) = delete;
    CodePageText& operator=(const CodePageText&) = delete;

    uint16_t Number() const { return FNumber; }
    // The bytes as UTF-16 code units into `out` (cleared first), or as UTF-8.
    void DecodeUtf16(const uint8_t* data, size_t size, std::u16string& out) const;
    std::string Decode(const uint8_t* data, size_t size) const;
    // The text in the code page's bytes into `out` (cleared first). Returns
    // the position of the first UTF-16 unit the code page cannot hold (the
    // text up to it is in `out`), std::u16string_view::npos when none.
    size_t Encode(std::u16string_view text, std::string& out) const;
    // As Encode, but each character the code page cannot hold (a surrogate
    // pair counting as one) becomes '?'. Returns how many did.
    size_t EncodeReplacing(std::u16string_view text, std::string& out) const;

  private:
    explicit CodePageText(uint16_t codePage);
    struct Converter;
    uint16_t FNumber;
    std::unique_ptr<Converter> FConverter;
};

}  // namespace jet
