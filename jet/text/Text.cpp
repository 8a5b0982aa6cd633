/*
 * Converts Jet text between its stored bytes and UTF-8 or UTF-16. Stored text is plain UTF-16LE
 * or, after a two-byte mark, a compressed form in which characters up to U+00FF can take one byte.
 * The decoders test for the mark and send compressed bytes through WalkCompressed; DecodeText
 * throws on malformed bytes, while DecodeTextUtf16 returns the error as text. EncodeUcs2 and
 * EncodeText pass UTF-8 through StrictUtf16, which refuses invalid input, to StoreUtf16, which
 * writes either form.
 */
#include "jet/text/Text.h"

#include <algorithm>

#include "db/Exception.h"
#include "db/Utf8.h"
#include "jet/Format.h"

namespace jet {

namespace {

// Reads 2 * units bytes, which the caller must have. A pair is joined only when both halves lie in
// this run; a half without its partner becomes U+FFFD.
void AppendUtf16(std::string& out, const uint8_t* p, size_t units) {
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            uint32_t lo = uint32_t(p[2 * i + 2]) | uint32_t(p[2 * i + 3]) << 8;
            if (lo >= 0xDC00 && lo < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
}

// Compressed text after its FF FE mark: runs of one-byte characters and of
// two-byte (UTF-16LE) units, each 00 byte switching from one to the other
// (writers never compress text whose two-byte runs would hold one). Calls
// narrow(run, count) and wide(run, units) in order; false when a two-byte
// run has an odd number of bytes (its whole units are still passed on).
template <class Narrow, class Wide>
bool WalkCompressed(const uint8_t* p, size_t n, Narrow narrow, Wide wide) {
    // Text starts in one-byte mode. FF FE 41 42 00 16 04 00 43 gives narrow "AB", wide with the
    // one unit 0x0416, then narrow "C".
    bool compressed = true;
    size_t i = 2;
    while (i < n) {
        size_t end = i;
        while (end < n && p[end] != 0) ++end;
        if (compressed) {
            // The run may be empty: a 00 right after the mark switches to two-byte units at once.
            narrow(p + i, end - i);
        } else {
            wide(p + i, (end - i) / 2);
            if ((end - i) % 2 != 0) return false;
        }
        // Steps over the 00, which belongs to neither run.
        i = end < n ? end + 1 : end;
        compressed = !compressed;
    }
    return true;
}

}  // namespace

std::string DecodeUcs2(const ByteView& bytes) {
    if (bytes.size() % 2 != 0)
        throw Exception(bytes.What() + ": text of odd length " + std::to_string(bytes.size()));
    std::string out;
    out.reserve(bytes.size() / 2);
    AppendUtf16(out, bytes.data(), bytes.size() / 2);
    return out;
}

// Appends to `out` without clearing it. Without `replace` it stops at the first bad byte, leaving
// the units before it in `out`; with it, the whole text is converted and the position of the first
// error is still returned.
size_t Utf8ToUtf16(std::string_view s, std::u16string& out, bool replace) {
    size_t firstError = std::string::npos;
    // Enough for any input: a UTF-8 byte never yields more than one unit, and a four-byte sequence
    // yields two.
    out.reserve(out.size() + s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(s, i, cp);
        if (len == 0) {
            if (firstError == std::string::npos) firstError = i;
            if (!replace) return firstError;
            out += char16_t(kReplacementCharacter);
            // Only one byte is skipped, so a broken sequence can give several replacement
            // characters.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // For example U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and
            // lower ten bits 0x200 give DE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += len;
    }
    return firstError;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    Utf8ToUtf16(utf8, out, true);
    return out;
}

namespace {

std::u16string StrictUtf16(const std::string& utf8) {
    std::u16string units;
    if (size_t bad = Utf8ToUtf16(utf8, units, false); bad != std::string::npos)
        throw Exception("text is not valid UTF-8 at byte " + std::to_string(bad));
    return units;
}

}  // namespace

std::vector<uint8_t> EncodeUcs2(const std::string& utf8) {
    std::vector<uint8_t> out;
    StoreUtf16(StrictUtf16(utf8), false, out);
    return out;
}

std::string DecodeText(const ByteView& bytes) {
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    // Text too short for the mark is treated as plain: empty text decodes to nothing, and a single
    // byte fails as odd length.
    if (n < 2 || p[0] != format::kCompressedTextMark[0] || p[1] != format::kCompressedTextMark[1])
        return DecodeUcs2(bytes);
    std::string out;
    bool whole = WalkCompressed(
        p, n,
        [&](const uint8_t* run, size_t count) {
            // A one-byte character is its own code point: E9 is U+00E9, two bytes in UTF-8.
            for (size_t k = 0; k < count; ++k) AppendUtf8(out, run[k]);
        },
        [&](const uint8_t* run, size_t units) { AppendUtf16(out, run, units); });
    if (!whole) throw Exception(bytes.What() + ": compressed text has a broken two-byte segment");
    return out;
}

namespace {

// UTF-16LE units, keeping surrogate pairs and replacing unpaired halves.
void AppendUnits(std::u16string& out, const uint8_t* p, size_t units) {
    // Follows the surrogate rule of AppendUtf16, but copies a valid pair as its two units instead
    // of joining it.
    for (size_t i = 0; i < units; ++i) {
        char16_t u = char16_t(p[2 * i] | p[2 * i + 1] << 8);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            char16_t lo = char16_t(p[2 * i + 2] | p[2 * i + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                out += u;
                out += lo;
                ++i;
                continue;
            }
        }
        out += u >= 0xD800 && u < 0xE000 ? u'\uFFFD' : u;
    }
}

}  // namespace

// Returns an empty string on success. After an odd length `out` is empty; after a broken segment
// it holds what was decoded up to there.
std::string DecodeTextUtf16(const uint8_t* p, size_t n, std::u16string& out) {
    out.clear();
    if (n < 2 || p[0] != format::kCompressedTextMark[0] || p[1] != format::kCompressedTextMark[1]) {
        if (n % 2 != 0) return "text of odd length " + std::to_string(n);
        AppendUnits(out, p, n / 2);
        return {};
    }
    bool whole = WalkCompressed(
        p, n,
        [&](const uint8_t* run, size_t count) {
            for (size_t k = 0; k < count; ++k) out += char16_t(run[k]);
        },
        [&](const uint8_t* run, size_t units) { AppendUnits(out, run, units); });
    if (!whole) return "compressed text has a broken two-byte segment";
    return {};
}

std::vector<uint8_t> CompressUcs2(std::vector<uint8_t> wide) {
    // The mark costs two bytes: text of two characters or fewer is no shorter.
    if (wide.size() <= 2 * format::kCompressedTextMarkSize) return wide;
    std::vector<uint8_t> narrow;
    narrow.reserve(wide.size() / 2 + format::kCompressedTextMarkSize);
    narrow.push_back(format::kCompressedTextMark[0]);
    narrow.push_back(format::kCompressedTextMark[1]);
    for (size_t i = 0; i + 1 < wide.size(); i += 2) {
        // One unit above 0xFF, or a zero unit, returns the whole text uncompressed; this writer
        // never mixes the two modes. A zero byte would be read back as a switch.
        if (wide[i + 1] != 0 || wide[i] == 0) return wide;
        narrow.push_back(wide[i]);
    }
    return narrow;
}

std::vector<uint8_t> EncodeText(const std::string& utf8, bool compress) {
    std::vector<uint8_t> out;
    StoreUtf16(StrictUtf16(utf8), compress, out);
    return out;
}

// Replaces what `out` held. Units are written as they come, with no check of surrogate pairs.
void StoreUtf16(std::u16string_view units, bool compress, std::vector<uint8_t>& out) {
    // Compressed only when shorter (the mark costs two bytes) and when
    // every unit fits one byte other than the 00 that switches modes.
    compress =
        compress && units.size() > format::kCompressedTextMarkSize &&
        std::all_of(units.begin(), units.end(), [](char16_t u) { return u != 0 && u <= 0xFF; });
    if (compress) {
        // Five units take 2 + 5 = 7 bytes here against 10 in the plain form.
        out.resize(format::kCompressedTextMarkSize + units.size());
        out[0] = format::kCompressedTextMark[0];
        out[1] = format::kCompressedTextMark[1];
        for (size_t i = 0; i < units.size(); ++i)
            out[format::kCompressedTextMarkSize + i] = uint8_t(units[i]);
        return;
    }
    out.resize(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
        // Low byte first, the order in which AppendUtf16 and AppendUnits read the units back.
        out[2 * i] = uint8_t(units[i]);
        out[2 * i + 1] = uint8_t(units[i] >> 8);
    }
}

}  // namespace jet
