/*
 * Turns bytes or text into what the target would give back, converting through its code page
 * unless FCodePage is 0.
 */
#include "components/StoredText.h"

#include "db/Utf8.h"
#include "jet/text/CodePageText.h"
#include "jet/text/Text.h"

std::string TStoredText::OfBytes(const TBytes& bytes) const {
    // Byte 0xE9 becomes U+00E9, which is C3 A9 in the UTF-8 result.
    if (FCodePage == 0) return Latin1ToUtf8(bytes.data(), bytes.size());
    return jet::CodePageText::For(FCodePage).Decode(bytes.data(), bytes.size());
}

std::string TStoredText::Replaced(const std::string& utf8) const {
    if (FCodePage == 0) return utf8;
    std::u16string wide;
    // Text that does not convert to UTF-16 is returned unchanged.
    if (jet::Utf8ToUtf16(utf8, wide, false) != std::string::npos) return utf8;
    const jet::CodePageText& page = jet::CodePageText::For(FCodePage);
    std::string bytes;
    page.EncodeReplacing(wide, bytes);
    return page.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
