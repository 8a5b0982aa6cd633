// Expands the run-length table of SortOrderTable.inc into one entry per code
// unit on first use (64 Ki entries, about 640 KB), so that encoding a key
// costs one array access per character.
#include "jet/text/SortOrder.h"

#include <array>
#include <memory>

namespace jet {
namespace {

using K = SortCodeKind;

// Consecutive code units of one kind whose code advances by a constant step.
struct SortRun {
    uint16_t First;
    uint16_t Count;
    SortCodeKind Kind;
    uint8_t CodeLength;
    uint32_t Code;
    int32_t Step;
    uint8_t ExtraLength;
    uint16_t Extra;
    uint8_t Crazy;
};

constexpr SortRun kRuns[] = {
#include "jet/text/SortOrderTable.inc"
};

void PutCode(SortCode& s, uint8_t length, uint32_t code) {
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
    PutCode(s, 2, code & 0xFFFF);
    s.ExtraLength = 1;
    s.Extra[0] = 0x3F;
    return s;
}

std::unique_ptr<std::array<SortCode, 0x10000>> BuildTable() {
    auto table = std::make_unique<std::array<SortCode, 0x10000>>();
    for (const SortRun& run : kRuns) {
        for (uint32_t i = 0; i < run.Count; ++i) {
            SortCode& s = (*table)[run.First + i];
            s.Kind = run.Kind;
            PutCode(s, run.CodeLength, uint32_t(int64_t(run.Code) + int64_t(run.Step) * i));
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

const SortCode& GeneralSortCode(char16_t unit) {
    static const std::unique_ptr<std::array<SortCode, 0x10000>> table = BuildTable();
    return (*table)[unit];
}

}  // namespace jet
