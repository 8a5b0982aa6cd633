/*
 * Converts between UTF-16 and the bytes of one code page, with ICU supplying the mapping. For
 * hands out one shared object per page, whose constructor opens the ICU converter and, for a
 * single-byte page, asks it once about each of the 256 bytes. Single-byte text then goes through
 * the resulting table and its reverse without a lock, as neither changes after construction.
 * Double-byte text uses the converter itself under its mutex, because a UConverter carries state
 * between calls. Decode builds on DecodeUtf16, and EncodeReplacing on repeated calls of Encode.
 */
#include "jet/text/CodePageText.h"

#include <unicode/ucnv.h>

#include <array>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "db/Exception.h"
#include "db/Utf8.h"

namespace jet {

// A single-byte page is decoded through a table of its 256 characters; a
// double-byte page through ICU, one converter at a time.
struct CodePageText::Converter {
    bool SingleByte = true;
    std::array<char16_t, 256> Table{};
    std::unordered_map<char16_t, uint8_t> Bytes;  // the table reversed, the first byte of a unit
    UConverter* Icu = nullptr;
    // Guards Icu once the object is shared; const methods can take it because the unique_ptr does
    // not pass its const on to the Converter.
    std::mutex Lock;
    ~Converter() {
        // Icu is still null when the constructor refuses a page: the members already built are
        // destroyed all the same.
        if (Icu) ucnv_close(Icu);
    }
};

namespace {

UConverter* Open(uint16_t page) {
    // Windows' own tables first ("windows-1252"), then IBM's for the DOS pages.
    for (const std::string& name :
         {"windows-" + std::to_string(page), "ibm-" + std::to_string(page)}) {
        // ICU calls return at once when handed a failure code, so each name starts with a fresh
        // one.
        UErrorCode err = U_ZERO_ERROR;
        UConverter* c = ucnv_open(name.c_str(), &err);
        if (U_SUCCESS(err) && c) return c;
    }
    return nullptr;
}

}  // namespace

CodePageText::CodePageText(uint16_t codePage)
    : FNumber(codePage), FConverter(std::make_unique<Converter>()) {
    UConverter* icu = Open(codePage);
    if (!icu)
        throw Exception("the database's code page " + std::to_string(codePage) +
                        " is not supported");
    FConverter->Icu = icu;
    FConverter->SingleByte = ucnv_getMaxCharSize(icu) == 1;
    if (!FConverter->SingleByte) return;
    for (unsigned b = 0; b < 256; ++b) {
        const char in = char(b);
        UChar out[4] = {};
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(icu);
        int32_t n = ucnv_toUChars(icu, out, 4, &in, 1, &err);
        // Bytes that give no single unit decode as U+FFFD, which keeps the table at one unit per
        // byte.
        FConverter->Table[b] = U_SUCCESS(err) && n == 1 ? char16_t(out[0]) : u'\uFFFD';
        // emplace leaves an existing entry alone, so when two bytes decode to the same unit, the
        // lower byte is the one Encode writes.
        if (FConverter->Table[b] != u'\uFFFD' || b == 0)
            FConverter->Bytes.emplace(FConverter->Table[b], uint8_t(b));
    }
}

CodePageText::~CodePageText() = default;

const CodePageText& CodePageText::For(uint16_t codePage) {
    static std::mutex lock;
    static std::map<uint16_t, std::unique_ptr<CodePageText>> made;
    // Held while a new page is built too, so threads asking for the same page get one object. A
    // constructor that throws adds no entry. Entries are never erased, so the references handed
    // out stay valid.
    std::lock_guard<std::mutex> hold(lock);
    auto it = made.find(codePage);
    if (it == made.end())
        it =
            made.emplace(codePage, std::unique_ptr<CodePageText>(new CodePageText(codePage))).first;
    return *it->second;
}

void CodePageText::DecodeUtf16(const uint8_t* data, size_t size, std::u16string& out) const {
    out.clear();
    if (FConverter->SingleByte) {
        out.resize(size);
        for (size_t i = 0; i < size; ++i) out[i] = FConverter->Table[data[i]];
        return;
    }
    std::lock_guard<std::mutex> hold(FConverter->Lock);
    out.resize(size);  // a double-byte page never yields more units than bytes
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(FConverter->Icu);
    int32_t n =
        ucnv_toUChars(FConverter->Icu, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                      reinterpret_cast<const char*>(data), int32_t(size), &err);
    // A result that fills the buffer exactly has no room for a terminator; ICU reports that as a
    // warning, which U_FAILURE lets pass.
    if (U_FAILURE(err))
        throw Exception("text in code page " + std::to_string(FNumber) + " cannot be decoded");
    out.resize(size_t(n));
}

// Encodes up to the first unit the page cannot hold, writes '?' and resumes after it. In page
// 1252, "aЖb" gives "a" and position 1, then '?', then "b": the result is "a?b" and 1.
size_t CodePageText::EncodeReplacing(std::u16string_view text, std::string& out) const {
    out.clear();
    size_t replaced = 0;
    std::string piece;
    for (size_t from = 0;;) {
        const size_t bad = Encode(text.substr(from), piece);
        out += piece;
        if (bad == std::u16string_view::npos) return replaced;
        // Encode counts from the start of the substring it was given, so the offset is added back.
        const size_t at = from + bad;
        const bool pair = text[at] >= 0xD800 && text[at] < 0xDC00 && at + 1 < text.size() &&
                          text[at + 1] >= 0xDC00 && text[at + 1] < 0xE000;
        out += '?';
        ++replaced;
        from = at + (pair ? 2 : 1);
    }
}

size_t CodePageText::Encode(std::u16string_view text, std::string& out) const {
    out.clear();
    if (FConverter->SingleByte) {
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            auto it = FConverter->Bytes.find(text[i]);
            if (it == FConverter->Bytes.end()) return i;
            out.push_back(char(it->second));
        }
        return std::u16string_view::npos;
    }
    // A double-byte page: unit by unit (a surrogate pair together), so
    // that the first one it cannot hold is known.
    std::lock_guard<std::mutex> hold(FConverter->Lock);
    for (size_t i = 0; i < text.size();) {
        size_t n = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        char buf[8];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(FConverter->Icu);
        // By default ICU writes a substitute for a character it cannot map; stopping instead turns
        // it into an error, which is how the position is found.
        ucnv_setFromUCallBack(FConverter->Icu, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &err);
        int32_t got =
            ucnv_fromUChars(FConverter->Icu, buf, sizeof buf,
                            reinterpret_cast<const UChar*>(text.data() + i), int32_t(n), &err);
        if (U_FAILURE(err) || got <= 0) return i;
        out.append(buf, size_t(got));
        i += n;
    }
    return std::u16string_view::npos;
}

std::string CodePageText::Decode(const uint8_t* data, size_t size) const {
    std::u16string wide;
    DecodeUtf16(data, size, wide);
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = wide[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // An unpaired half has no valid UTF-8 form.
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace jet
