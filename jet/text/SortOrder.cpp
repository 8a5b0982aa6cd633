// Expands the run-length tables of SortOrderTable.inc (version 0) and
// SortOrderTableVersion1.inc into one entry per code unit on first use of
// each (64 Ki entries, about 1 MB), so that encoding a key costs one array
// access per character.
#include "jet/text/SortOrder.h"

#include <array>
#include <memory>

#include "jet/Format.h"

namespace jet {
namespace {

using K = SortCodeKind;

// Consecutive code units of one kind whose code advances by a constant step.
struct SortRun {
    uint16_t First;
    uint16_t Count;
    SortCodeKind Kind;
    uint8_t CodeLength;
    uint64_t Code;
    int64_t Step;
    uint8_t ExtraLength;
    uint32_t Extra;
    uint8_t Crazy;
};

constexpr SortRun kRunsVersion0[] = {
#include "jet/text/SortOrderTable.inc"
};

constexpr SortRun kRunsVersion1[] = {
#include "jet/text/SortOrderTableVersion1.inc"
};

void PutCode(SortCode& s, uint8_t length, uint64_t code) {
    s.CodeLength = length;
    for (uint8_t i = 0; i < length; ++i) s.Code[i] = uint8_t(code >> (8 * (length - 1 - i)));
}

// Surrogate halves are not listed: their inline code is derived from the
// unit and they all carry the extra code 0x3F.
SortCode SurrogateCode(uint32_t unit) {
    uint32_t code;
    if (unit < 0xDC00) {
        code = unit - 10238;
    } else {
        // Low halves step through 1024-unit blocks in five bands.
        uint32_t offset = (unit - 0xDC00) % 1024;
        uint32_t bias = offset < 8     ? 9992
                        : offset < 262 ? 9990
                        : offset < 516 ? 9988
                        : offset < 770 ? 9986
                                       : 9984;
        code = unit - bias;
    }
    SortCode s;
    s.Kind = K::International;
    PutCode(s, 2, code);
    s.ExtraLength = 1;
    s.Extra[0] = 0x3F;
    return s;
}

template <size_t N>
std::unique_ptr<std::array<SortCode, 0x10000>> BuildTable(const SortRun (&runs)[N]) {
    auto table = std::make_unique<std::array<SortCode, 0x10000>>();
    for (const SortRun& run : runs) {
        for (uint32_t i = 0; i < run.Count; ++i) {
            SortCode& s = (*table)[run.First + i];
            s.Kind = run.Kind;
            PutCode(s, run.CodeLength, run.Code + uint64_t(run.Step) * i);
            s.ExtraLength = run.ExtraLength;
            for (uint8_t b = 0; b < run.ExtraLength; ++b)
                s.Extra[b] = uint8_t(run.Extra >> (8 * (run.ExtraLength - 1 - b)));
            s.Crazy = run.Crazy;
        }
    }
    for (uint32_t unit = 0xD800; unit <= 0xDFFF; ++unit) (*table)[unit] = SurrogateCode(unit);
    return table;
}

}  // namespace

const SortCode& GeneralSortCode(char16_t unit, uint8_t version) {
    if (version == format::kSortOrderGeneralVersion1) {
        static const std::unique_ptr<std::array<SortCode, 0x10000>> table =
            BuildTable(kRunsVersion1);
        return (*table)[unit];
    }
    static const std::unique_ptr<std::array<SortCode, 0x10000>> table = BuildTable(kRunsVersion0);
    return (*table)[unit];
}

bool SortOrderComputable(uint16_t lcid, uint8_t version) {
    return lcid == format::kSortOrderGeneral && (version == format::kSortOrderGeneralVersion ||
                                                 version == format::kSortOrderGeneralVersion1);
}

std::string SortOrderName(uint16_t lcid) {
    // The sort orders Access 2000-2003 offers besides General, by locale id.
    static const struct {
        uint16_t Lcid;
        const char* Name;
    } kNames[] = {
        {1033, "General"},
        {1025, "Arabic"},
        {1028, "Traditional Chinese"},
        {1029, "Czech"},
        {1030, "Danish"},
        {1032, "Greek"},
        {1034, "Spanish"},
        {1035, "Finnish"},
        {1037, "Hebrew"},
        {1038, "Hungarian"},
        {1039, "Icelandic"},
        {1041, "Japanese"},
        {1042, "Korean"},
        {1043, "Dutch"},
        {1044, "Norwegian"},
        {1045, "Polish"},
        {1049, "Russian"},
        {1050, "Croatian"},
        {1051, "Slovak"},
        {1053, "Swedish"},
        {1054, "Thai"},
        {1055, "Turkish"},
        {1060, "Slovenian"},
        {1061, "Estonian"},
        {1062, "Latvian"},
        {1063, "Lithuanian"},
        {1066, "Vietnamese"},
        {2052, "Simplified Chinese"},
        {3082, "Modern Spanish"},
    };
    for (const auto& n : kNames)
        if (n.Lcid == lcid) return std::string(n.Name) + " (" + std::to_string(lcid) + ")";
    return "locale " + std::to_string(lcid);
}

}  // namespace jet
