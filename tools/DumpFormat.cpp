/*
 * Turns text, doubles and byte runs into the JSON fragments that a dump line is pieced together
 * from. JsonString and JsonNumber give complete values, while JsonBinary puts a length and the
 * Fnv1a64 hash in place of the bytes, so that dumps can be compared without carrying the content.
 * The functions share no state.
 */
#include "tools/DumpFormat.h"

#include <cmath>
#include <cstdio>

#include "db/Utf8.h"
#include "db/Variant.h"

uint64_t Fnv1a64(const uint8_t* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        char32_t cp;
        const size_t len = DecodeUtf8(s, i, cp);
        const bool ok = len != 0;
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            // Stepping one byte, not a whole sequence, lets decoding resume at the very next byte:
            // 0xFF followed by "a" gives U+FFFD and then "a".
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out + "\"";
}

std::string JsonNumber(double v) {
    if (!std::isfinite(v)) return "null";
    return FormatDouble(v);
}

std::string JsonBinary(const uint8_t* data, size_t size) {
    // The longest result is 56 characters (20 digits of length, 16 of hash, 20 of fixed text) plus
    // the terminator, so 80 is enough.
    char buf[80];
    std::snprintf(buf, sizeof buf, "{\"len\": %zu, \"fnv\": \"%016llx\"}", size,
                  static_cast<unsigned long long>(Fnv1a64(data, size)));
    return buf;
}
