// Reading a JSON string literal out of the lines the test readers print
// (mdb-reader through tests/npm/read-mdb.mjs, jet-dump): escapes, \u units
// and surrogate pairs, to UTF-8.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace jettest {

// Parses the string literal starting at s[i] == '"' and leaves i just after
// its closing quote; throws std::runtime_error when the literal is not closed.
inline std::string ParseJsonString(const std::string& s, size_t& i) {
    // Its own UTF-8 encoder, not the engine's: what the independent readers
    // print must not be decoded by the code under test.
    auto appendUtf8 = [](std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6);
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | cp >> 12);
            out += char(0x80 | (cp >> 6 & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | cp >> 18);
            out += char(0x80 | (cp >> 12 & 0x3F));
            out += char(0x80 | (cp >> 6 & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    };
    std::string out;
    ++i;
    while (i < s.size() && s[i] != '"') {
        if (s[i] != '\\') {
            out += s[i++];
            continue;
        }
        if (i + 1 >= s.size()) break;
        char e = s[i + 1];
        i += 2;
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                uint32_t cp = uint32_t(std::stoul(s.substr(i, 4), nullptr, 16));
                i += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && s.compare(i, 2, "\\u") == 0) {
                    uint32_t lo = uint32_t(std::stoul(s.substr(i + 2, 4), nullptr, 16));
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    i += 6;
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                out += e;
        }
    }
    if (i >= s.size()) throw std::runtime_error("unterminated string in JSON: " + s);
    ++i;
    return out;
}

}  // namespace jettest
