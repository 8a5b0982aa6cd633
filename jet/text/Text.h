// Text as Jet 4 stores it: UCS-2 (UTF-16LE) in names, TEXT and MEMO values,
// or for TEXT/MEMO the "compressed" form: FF FE, then segments separated by a
// 00 byte that switch between one byte per character (code points 1..FF; the
// form starts in this mode) and two bytes per character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/ByteView.h"

namespace jet {

// UTF-16LE bytes to UTF-8; an odd trailing byte is refused, unpaired
// surrogates become U+FFFD.
std::string DecodeUcs2(const ByteView& bytes);
// UTF-8 to UTF-16LE; invalid UTF-8 is refused with an Exception.
std::vector<uint8_t> EncodeUcs2(const std::string& utf8);

// UTF-8 to UTF-16 code units, appended to `out`. A malformed sequence (a
// stray or missing continuation byte, an overlong form, a code point beyond
// U+10FFFF, an encoded surrogate half) is an error: with `replace` each of
// its bytes becomes U+FFFD and decoding goes on, else decoding stops there.
// Returns the byte offset of the first error, std::string::npos when none.
size_t Utf8ToUtf16(std::string_view utf8, std::u16string& out, bool replace);
// The same, replacing errors.
std::u16string Utf8ToUtf16(std::string_view utf8);

// A TEXT or MEMO value: compressed when it starts with FF FE, else UTF-16LE.
std::string DecodeText(const ByteView& bytes);
// The same value as UTF-16 code units into `out` (unpaired surrogates become
// U+FFFD, as DecodeText does). Returns what is wrong with the bytes (as
// DecodeText's Exception states it, after the name), empty when nothing is.
std::string DecodeTextUtf16(const uint8_t* bytes, size_t size, std::u16string& out);
// The compressed form of UTF-16LE text when every unit lies in
// U+0001..U+00FF and the result is shorter; else the text unchanged.
std::vector<uint8_t> CompressUcs2(std::vector<uint8_t> wide);
// The stored form of a value: CompressUcs2 of its UTF-16LE form when
// `compress` is set, else UTF-16LE.
std::vector<uint8_t> EncodeText(const std::string& utf8, bool compress);
// The same from UTF-16 code units, into `out` (its memory reused): a writer
// that already holds the units stores them without another transcoding.
void StoreUtf16(std::u16string_view units, bool compress, std::vector<uint8_t>& out);

}  // namespace jet
