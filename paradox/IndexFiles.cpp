/*
 * Builds the index definitions of a table from its own header and the headers of its secondary
 * index files. ReadIndexDefs puts the primary key first, then hands each companion file, chosen by
 * extension, to SingleFieldIndex or CompositeIndex. Both parse the index header, check it against
 * the table's and throw when the two do not fit. The loop turns such an Exception into a warning
 * for that file, and the indexes that were read are sorted by number.
 */
#include "paradox/IndexFiles.h"

#include <algorithm>
#include <cctype>

#include "db/AsciiCase.h"
#include "db/ByteView.h"
#include "db/Exception.h"
#include "paradox/CompanionFiles.h"
#include "paradox/Format.h"

namespace fs = std::filesystem;

namespace paradox {
namespace {

// A header size is a u16, so this much always holds the whole header.
constexpr size_t kMaxHeaderBytes = 0xFFFF;

// Order serves only the sorting at the end of ReadIndexDefs and is dropped when Def is copied into
// the result.
struct TFoundIndex {
    unsigned Order = 0;  // field number (.Xnn) or n (.XGn)
    TIndexDef Def;
};

// The table field an index field stands for: same name, exactly or ignoring
// ASCII case (Paradox field names are unique regardless of case).
size_t MatchField(const TableHeader& table, const std::string& raw, const std::string& file) {
    // The exact pass covers all fields before the looser one starts, so an earlier field that
    // differs in case cannot take the place of an exact match.
    for (size_t i = 0; i < table.FieldNames.size(); ++i)
        if (table.FieldNames[i] == raw) return i;
    for (size_t i = 0; i < table.FieldNames.size(); ++i)
        if (SameAsciiText(table.FieldNames[i], raw)) return i;
    throw Exception(file + ": index field \"" + raw + "\" is not a field of the table");
}

TableHeader ReadIndexHeader(const fs::path& file) {
    const std::vector<uint8_t> bytes = ReadFileStart(file, kMaxHeaderBytes);
    return TableHeader::Parse(ByteView(bytes, file.filename().string()));
}

// "X06" -> 6, "XG0" -> 0: the digits after the letters, read as hexadecimal
// (field numbers past 9 are written X0A...); -1 when the extension is not one.
int IndexFileNumber(const std::string& ext, const std::string& letters) {
    if (ext.size() <= letters.size() || ext.compare(0, letters.size(), letters) != 0) return -1;
    int n = 0;
    for (size_t i = letters.size(); i < ext.size(); ++i) {
        // The limit is tested before the multiplication: n is at most 0xFFF there, so the result
        // is at most 0xFFFF and a long run of digits cannot overflow. Hex letters are taken as
        // upper case: "X0A" gives 0 * 16 + 10 = 10.
        if (!std::isxdigit(static_cast<unsigned char>(ext[i])) || n > 0xFFF) return -1;
        n = n * 16 +
            (std::isdigit(static_cast<unsigned char>(ext[i])) ? ext[i] - '0' : ext[i] - 'A' + 10);
    }
    return n;
}

void CommonOptions(const TableHeader& h, TIndexDef& def) {
    // Both callers have already narrowed the type to an incremental and a non-incremental one, so
    // a file that fails this test is incremental.
    if (h.FileType == kFileSecondaryX || h.FileType == kFileCompositeX)
        def.Options.insert(ixNonMaintained);
    if (h.IndexFlags & kIndexFlagDescending) def.Options.insert(ixDescending);
    if (h.IndexFlags & kIndexFlagCaseInsensitive) def.Options.insert(ixCaseInsensitive);
}

TFoundIndex SingleFieldIndex(const fs::path& file, const TableHeader& table,
                             const TTextDecoder& decode) {
    const std::string name = file.filename().string();
    const TableHeader h = ReadIndexHeader(file);
    if (h.FileType != kFileSecondaryX && h.FileType != kFileSecondaryXInc)
        throw Exception(name + ": file type " + std::to_string(h.FileType) +
                        " is not a single-field secondary index");
    if (h.IndexField < 1 || size_t(h.IndexField) > table.FieldNames.size())
        throw Exception(name + ": indexed field number " + std::to_string(h.IndexField) + " at " +
                        Hex(kHdrIndexField) + " is not a field of the table");
    if (h.FieldNames.empty()) throw Exception(name + ": the index lists no fields");
    const size_t field = MatchField(table, h.FieldNames[0], name);
    // The field is found by name and must then agree with the number in the header, which counts
    // from 1: a name matched at position 2 needs IndexField 3.
    if (field + 1 != h.IndexField)
        throw Exception(name + ": indexes field \"" + h.FieldNames[0] +
                        "\", but its header names field " + std::to_string(h.IndexField));
    TFoundIndex found;
    found.Order = h.IndexField;
    found.Def.Name = decode(table.FieldNames[field]);
    found.Def.Fields = {found.Def.Name};
    CommonOptions(h, found.Def);
    if (found.Def.Has(ixDescending)) found.Def.DescFields = found.Def.Fields;
    return found;
}

TFoundIndex CompositeIndex(const fs::path& file, unsigned number, const TableHeader& table,
                           const TTextDecoder& decode) {
    const std::string name = file.filename().string();
    const TableHeader h = ReadIndexHeader(file);
    if (h.FileType != kFileCompositeX && h.FileType != kFileCompositeXInc)
        throw Exception(name + ": file type " + std::to_string(h.FileType) +
                        " is not a composite secondary index");
    // The key of the index file is the index fields followed by the key part
    // of the record locator; what remains is the number of index fields.
    const int locatorKeys = table.IsKeyed() ? table.KeyFieldCount : kIndexUnkeyedLocatorKeys;
    // With a table keyed on 2 fields, a key field count of 5 leaves 5 - 2 = 3 index fields; with
    // an unkeyed table, 4 leaves 4 - 2 = 2. A bad header can make the difference zero or negative,
    // so it stays a signed int until the check below.
    const int count = h.KeyFieldCount - locatorKeys;
    if (count < 1 || size_t(count) > h.FieldNames.size())
        throw Exception(name + ": key field count " + std::to_string(h.KeyFieldCount) + " at " +
                        Hex(kHdrKeyFieldCount) + " leaves " + std::to_string(count) +
                        " index fields before the table's " + std::to_string(locatorKeys) +
                        " locator key fields (1.." + std::to_string(h.FieldNames.size()) +
                        " possible)");
    // After the key comes one more locator field ("Blk Num" or "Tup Offset"),
    // and in a keyed table the locator's key part has the primary key's types:
    // a key field count that does not fit both would give a wrong index.
    if (h.FieldCount != h.KeyFieldCount + 1)
        throw Exception(name + ": " + std::to_string(h.FieldCount) +
                        " fields, but key field count " + std::to_string(h.KeyFieldCount) + " at " +
                        Hex(kHdrKeyFieldCount) + " leaves room for " +
                        std::to_string(h.FieldCount - h.KeyFieldCount) +
                        " record-locator fields after the key, where 1 is expected");
    if (table.IsKeyed())
        for (int k = 0; k < locatorKeys; ++k) {
            // The locator follows the index fields: with 3 index fields and 2 key fields,
            // positions 3 and 4 of the index are compared with positions 0 and 1 of the table.
            const FieldInfo& mine = h.Fields[size_t(count + k)];
            const FieldInfo& key = table.Fields[size_t(k)];
            if (mine.Type != key.Type || mine.Size != key.Size)
                throw Exception(name + ": field " + std::to_string(count + k + 1) +
                                " should repeat primary-key field " + std::to_string(k + 1) +
                                " of the table, but has another type or size");
        }
    std::vector<std::string> fields, descending;
    for (size_t i = 0; i < size_t(count); ++i) {
        const std::string field =
            decode(table.FieldNames[MatchField(table, h.FieldNames[i], name)]);
        fields.push_back(field);
        // The top bit marks the direction of this one field: 0x8002 is table field 2 descending,
        // 0x0002 the same field ascending. A field without a stored number counts as ascending.
        if (i < h.FieldNumbers.size() && (uint16_t(h.FieldNumbers[i]) & kFieldNumberDescending))
            descending.push_back(field);
    }
    TFoundIndex found;
    found.Order = number;
    found.Def.Name = decode(h.IndexName);
    found.Def.Fields = fields;
    CommonOptions(h, found.Def);
    // The header flag and the per-field bits complete each other. The flag with no marked field
    // means that every field descends; a single marked field sets the option even when the flag is
    // clear, and DescFields then names just the marked ones.
    if (found.Def.Has(ixDescending) && descending.empty()) descending = fields;
    if (!descending.empty()) found.Def.Options.insert(ixDescending);
    found.Def.DescFields = descending;
    return found;
}

}  // namespace

std::vector<TIndexDef> ReadIndexDefs(const fs::path& folder, const std::string& base,
                                     const TableHeader& table, const TTextDecoder& decode,
                                     std::vector<std::string>& warnings) {
    std::vector<TIndexDef> defs;
    if (table.KeyFieldCount > 0) {
        // The loop below indexes FieldNames up to the key count, so a larger count has to stop
        // here. This throw reaches the caller, unlike one from an index file, which ends as a
        // warning.
        if (size_t(table.KeyFieldCount) > table.FieldNames.size())
            throw Exception(base + ": " + std::to_string(table.KeyFieldCount) +
                            " key fields, but the table names " +
                            std::to_string(table.FieldNames.size()) + " fields");
        TIndexDef primary;
        std::vector<std::string> keys;
        for (int i = 0; i < table.KeyFieldCount; ++i) keys.push_back(decode(table.FieldNames[i]));
        primary.Fields = keys;
        primary.Options = {ixPrimary, ixUnique};
        defs.push_back(primary);
    }

    std::vector<TFoundIndex> single, composite;
    for (const fs::path& file : CompanionFiles(folder, base)) {
        const std::string ext = UpperExtension(file);
        // A bad index file costs that index only.
        try {
            // The two tests cannot both accept a file, since G is no hexadecimal digit and "XG0"
            // fails the plain X test. Companions that match neither, such as .Ynn files, are
            // passed over without a warning.
            if (IndexFileNumber(ext, "XG") >= 0)
                composite.push_back(
                    CompositeIndex(file, unsigned(IndexFileNumber(ext, "XG")), table, decode));
            else if (ext.size() == 3 && IndexFileNumber(ext, "X") >= 0)
                single.push_back(SingleFieldIndex(file, table, decode));
        } catch (const Exception& e) {
            warnings.push_back(std::string("index not read: ") + e.what() +
                               "; the table is read without it");
        }
    }
    // For single-field indexes Order is the field number from the header, not the one in the
    // extension. The sorts are stable, so entries with equal numbers stay in the order in which
    // CompanionFiles gave them.
    auto byOrder = [](const TFoundIndex& a, const TFoundIndex& b) { return a.Order < b.Order; };
    std::stable_sort(single.begin(), single.end(), byOrder);
    std::stable_sort(composite.begin(), composite.end(), byOrder);
    for (const auto* list : {&single, &composite})
        for (const TFoundIndex& f : *list) defs.push_back(f.Def);
    return defs;
}

}  // namespace paradox
