/*
 * Maps a field type to its name and tells blob kinds from the rest. The name comes from a constant
 * table indexed by the type's ordinal, the blob answer from a switch, so neither keeps any state.
 */
#include "db/FieldType.h"

#include <array>

namespace {
// Entry i names the enumerator with ordinal i, so this list, TFieldType and kFieldTypeCount must
// change together. A name too many does not compile; one too few leaves an empty last entry
// without any error.
constexpr std::array<std::string_view, kFieldTypeCount> kNames = {
    "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
    "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
    "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
    "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
    "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
    "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
    "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
    "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
    "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
    "ftObject",       "ftSingle"};
}  // namespace

std::string_view FieldTypeName(TFieldType type) {
    int i = static_cast<int>(type);
    // operator[] checks no bounds, so the range test must come first: ordinals -1 and 52 both give
    // an empty view.
    return i >= 0 && i < kFieldTypeCount ? kNames[static_cast<size_t>(i)] : std::string_view{};
}

bool IsBlobType(TFieldType type) {
    switch (type) {
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
        case ftWideMemo:
        case ftStream:
            return true;
        default:
            return false;
    }
}
