// Text as the target database holds it. Jet 4 and ACE store UCS-2, which
// holds every character as given; an Access 97 database stores the bytes of
// its code page, which holds only that page's characters.
#pragma once

#include <cstdint>
#include <string>

#include "db/Variant.h"

class TStoredText {
  public:
    // `codePage`: the target's (TADOConnection::TextCodePage), 0 for UCS-2.
    explicit TStoredText(uint16_t codePage = 0) : FCodePage(codePage) {}

    uint16_t CodePage() const { return FCodePage; }
    // Bytes given to a MEMO column, as its text: one character per byte, so
    // that any bytes are kept byte for byte and never taken for UTF-8. In
    // UCS-2 the characters of ISO 8859-1 (each byte in a character's low
    // half); in a code page its own characters (each byte stored as it is).
    std::string OfBytes(const TBytes& bytes) const;
    // UTF-8 text as it reads back once written with each character the code
    // page cannot hold replaced by '?' (itself in UCS-2).
    std::string Replaced(const std::string& utf8) const;

  private:
    uint16_t FCodePage;
};
