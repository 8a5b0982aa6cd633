#include "paradox/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "db/AsciiCase.h"
#include "db/Exception.h"
#include "db/Utf8.h"

namespace paradox {

namespace {

// Code page number → ICU converter name.
std::string IcuName(int n) {
    static const int kDos[] = {437, 737, 775, 850, 852, 855, 857, 860,
                               861, 862, 863, 864, 865, 866, 869};
    for (int d : kDos)
        if (d == n) return "ibm-" + std::to_string(n);
    if (n == 874 || (n >= 1250 && n <= 1258) || n == 932 || n == 936 || n == 949 || n == 950)
        return "windows-" + std::to_string(n);
    if (n == 1051) return "ibm-1051";
    return {};
}

bool IsDoubleByte(int n) { return n == 932 || n == 936 || n == 949 || n == 950; }

// Where ICU's tables for a page differ from what Windows gives for it (the
// Microsoft mapping files for the DOS pages, Windows' own tables for the
// ANSI ones), Windows wins: Paradox tables were written on Windows and DOS,
// and their users saw these characters. ICU's IBM tables read 0xE6 of the
// DOS Latin pages as GREEK SMALL LETTER MU where Microsoft has MICRO SIGN;
// for bytes the ANSI pages leave unassigned Windows gives private-use
// characters, as ICU does for some of them already.
struct TWindowsMapping {
    int Page;
    uint8_t Byte;
    char16_t Char;
};
constexpr TWindowsMapping kWindowsMappings[] = {
    {437, 0xE6, u'\u00B5'},  {860, 0xE6, u'\u00B5'},  {861, 0xE6, u'\u00B5'},
    {862, 0xE6, u'\u00B5'},  {863, 0xE6, u'\u00B5'},  {865, 0xE6, u'\u00B5'},
    {852, 0xAA, u'\u00AC'},  {864, 0x9F, u'\uFFFD'},  {864, 0xD7, u'\uFEC1'},
    {864, 0xD8, u'\uFEC5'},  {864, 0xF1, u'\u0651'},  {869, 0x88, u'\u00B7'},
    {869, 0xEF, u'\u0384'},  {1253, 0xAA, u'\uF8F9'}, {1253, 0xD2, u'\uF8FA'},
    {1253, 0xFF, u'\uF8FB'}, {1255, 0xCA, u'\u05BA'}, {1255, 0xD9, u'\uF88D'},
    {1255, 0xDA, u'\uF88E'}, {1255, 0xDB, u'\uF88F'}, {1255, 0xDC, u'\uF890'},
    {1255, 0xDD, u'\uF891'}, {1255, 0xDE, u'\uF892'}, {1255, 0xDF, u'\uF893'},
    {1255, 0xFB, u'\uF894'}, {1255, 0xFC, u'\uF895'}, {1255, 0xFF, u'\uF896'},
    {1257, 0xA1, u'\uF8FC'}, {1257, 0xA5, u'\uF8FD'},
};

UConverter* OpenConverter(int n) {
    std::string name = IcuName(n);
    if (name.empty()) return nullptr;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name.c_str(), &err);
    if (U_FAILURE(err)) return nullptr;
    return c;
}

// Converts bytes through an ICU converter into UTF-8; undefined bytes become U+FFFD.
void Convert(UConverter* c, const char* src, size_t n, std::string& out) {
    ucnv_reset(c);
    std::u16string u16(n * 2 + 4, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = ucnv_toUChars(c, u16.data(), static_cast<int32_t>(u16.size()), src,
                                static_cast<int32_t>(n), &err);
    if (U_FAILURE(err)) throw Exception("text conversion failed: " + std::string(u_errorName(err)));
    out.resize(static_cast<size_t>(len) * 3 + 4);
    int32_t outLen = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &outLen, u16.data(), len,
                       0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) throw Exception("text conversion failed: " + std::string(u_errorName(err)));
    out.resize(static_cast<size_t>(outLen));
}

}  // namespace

struct CodePage::Converter {
    UConverter* C = nullptr;
    ~Converter() {
        if (C) ucnv_close(C);
    }
};

CodePage::CodePage(int number) : FNumber(number) {
    UConverter* c = OpenConverter(number);
    if (!c)
        throw Exception("code page " + std::to_string(number) +
                        " is not supported (supported: 437, 737, 775, 850, 852, 855, 857, "
                        "860-866, 869, 874, 932, 936, 949, 950, 1051, 1250-1258)");
    FConverter = std::make_unique<Converter>();
    FConverter->C = c;
    FSingleByte = !IsDoubleByte(number);
    if (FSingleByte) {
        // One conversion per byte value at construction makes decoding a table lookup.
        std::string s;
        for (int b = 0; b < 256; ++b) {
            char ch = static_cast<char>(b);
            Convert(c, &ch, 1, s);
            if (s.empty() || s.size() > 3) s = "\xEF\xBF\xBD";
            for (const TWindowsMapping& m : kWindowsMappings)
                if (m.Page == number && m.Byte == b) {
                    s.clear();
                    AppendUtf8(s, m.Char);
                }
            FLength[b] = static_cast<uint8_t>(s.size());
            std::memcpy(FTable[b].data(), s.data(), s.size());
        }
    }
}

CodePage::~CodePage() = default;

void CodePage::DecodeInto(const uint8_t* data, size_t size, std::string& out) const {
    out.clear();
    if (!FSingleByte) {
        Convert(FConverter->C, reinterpret_cast<const char*>(data), size, out);
        return;
    }
    // Plain ASCII is by far the most common text: copy it in one go.
    size_t i = 0;
    while (i < size && data[i] < 0x80) ++i;
    out.assign(reinterpret_cast<const char*>(data), i);
    if (i == size) return;
    out.reserve(size * 3);
    for (; i < size; ++i) {
        const uint8_t b = data[i];
        if (b < 0x80)
            out.push_back(static_cast<char>(b));
        else
            out.append(FTable[b].data(), FLength[b]);
    }
}

bool CodePage::IsSupported(int number) {
    UConverter* c = OpenConverter(number);
    if (!c) return false;
    ucnv_close(c);
    return true;
}

std::vector<int> CodePage::Supported() {
    std::vector<int> v;
    for (int n = 1; n < 1300; ++n)
        if (!IcuName(n).empty() && IsSupported(n)) v.push_back(n);
    return v;
}

int CodePage::FromSortOrderName(const std::string& raw) {
    const std::string s = AsciiLower(raw);
    struct Entry {
        std::string_view Name;
        int Page;
    };
    static const Entry kMap[] = {
        {"ascii", 437},     {"intl", 437},      {"nordan", 865},     {"swedfin", 437},
        {"intl850", 850},   {"nordan40", 865},  {"swedfin850", 850}, {"cyrr", 866},
        {"czech", 852},     {"hun852dc", 852},  {"polish", 852},     {"slovene", 852},
        {"turk", 857},      {"greek", 737},     {"china", 936},      {"korean", 949},
        {"taiwan", 950},    {"japan", 932},     {"blrom800", 1051},  {"dbwinus0", 1252},
        {"dbwinwe0", 1252}, {"ansiintl", 1252}, {"ansii850", 1252},  {"ancyrr", 1251},
        {"angreek1", 1253}, {"anpolish", 1250}, {"ansislov", 1250},
    };
    for (const Entry& e : kMap)
        if (e.Name == s) return e.Page;
    return 0;
}

}  // namespace paradox
