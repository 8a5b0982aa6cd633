/*
 * Reads a child table's references from its .VAL file in two stages. ParseReferences works on the
 * bytes alone: it checks the section's bounds, then turns each entry into names and field numbers.
 * ReadReferences finds the file, runs that parse, and resolves the numbers to field names, opening
 * each parent's header for its side. Table::References supplies the folder, field names and text
 * decoder of an open table. Damage found on the way throws, so a caller gets the whole list or
 * nothing.
 */
#include "paradox/References.h"

#include <optional>

#include "db/Exception.h"
#include "paradox/CodePage.h"
#include "paradox/CompanionFiles.h"
#include "paradox/Format.h"
#include "paradox/Table.h"
#include "paradox/TableHeader.h"

namespace paradox {
namespace {

// .VAL files are small; anything this large is not one.
constexpr size_t kValMaxSize = 16u << 20;
// A table header is never larger than its 16-bit size field allows.
constexpr size_t kHeaderMaxSize = 0xFFFF;

[[noreturn]] void Fail(const ByteView& b, const std::string& msg) {
    throw Exception(b.What() + ": referential integrity: " + msg);
}

// A zero-terminated name in a fixed field; the bytes after the zero are stale.
std::string FixedName(const ByteView& b, size_t at, size_t size) {
    // A name that fills the field has no zero, so the scan also stops at `size`.
    const uint8_t* p = b.Ptr(at, size);
    size_t n = 0;
    while (n < size && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// The table a stored file name stands for: its base name without folders
// ("C:\db\A.db" and "A.db" both name "A").
std::string TableOfFileName(const std::string& file) {
    // The colon covers a drive without a folder: "C:A.db" becomes "A.db", then "A".
    const size_t slash = file.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes ("A.b.db" gives "A.b"), and a leading dot stays so that ".db"
    // does not become empty.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// Keeps the stored order, which pairs child and parent fields by position. The caller must have
// limited `count` to kRefMaxFields.
std::vector<int> FieldNumbers(const ByteView& b, size_t at, size_t count) {
    std::vector<int> numbers;
    for (size_t i = 0; i < count; ++i) numbers.push_back(b.U16LE(at + i * 2));
    return numbers;
}

// The field names of the parent table's .DB, decoded in its own code page
// (or the child's when it stores none); nullopt when the folder has no such table.
std::optional<std::vector<std::string>> ParentFieldNames(const std::filesystem::path& folder,
                                                         const std::string& table,
                                                         const TDecode& decode) {
    const auto path = FindCompanion(folder, table, "DB");
    if (!path) return std::nullopt;
    const std::vector<uint8_t> bytes = ReadFileStart(*path, kHeaderMaxSize);
    const TableHeader h = TableHeader::Parse(ByteView(bytes, path->filename().string()));
    // The parent's code page may differ from the child's, so its header is asked first, then its
    // sort order; `own` stays empty when both give 0.
    int cp = h.CodePage;
    if (cp == 0) cp = CodePage::FromSortOrderName(h.SortOrderName);
    std::optional<CodePage> own;
    if (cp != 0) own.emplace(cp);
    std::vector<std::string> names;
    for (const std::string& raw : h.FieldNames)
        names.push_back(own ? own->Decode(raw) : decode(raw));
    return names;
}

}  // namespace

std::vector<TReference> ParseReferences(const ByteView& b, const TDecode& decode) {
    const size_t section = b.U32LE(kValIntegrityOffset);
    if (section == 0) return {};
    const size_t footer = b.U32LE(kValFooterOffset);
    // Must come before the subtraction below: `footer - first` is unsigned and would wrap to a
    // huge room for entries.
    if (section + kRefCountSize > footer)
        Fail(b, "the section at " + Hex(section) + " does not end before the footer at " +
                    Hex(footer));
    const size_t count = b.U16LE(section);
    const size_t first = section + kRefCountSize;
    // The division counts whole entries only: room for two and a half gives 2, so a count of 3
    // fails.
    if (count > (footer - first) / kRefEntrySize)
        Fail(b, std::to_string(count) + " entries at " + Hex(first) +
                    " do not fit before the footer at " + Hex(footer));

    std::vector<TReference> refs;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = first + i * kRefEntrySize;
        const std::string where = "entry " + std::to_string(i + 1) + " at " + Hex(at);
        TReference r;
        r.Name = decode(FixedName(b, at + kRefName, kRefNameSize));
        if (r.Name.empty()) Fail(b, where + " has no name");
        // Decoded before the folders are cut off, because in some double-byte code pages the
        // second byte of a character can equal a backslash.
        r.ParentTable = TableOfFileName(decode(FixedName(b, at + kRefParent, kRefParentSize)));
        if (r.ParentTable.empty()) Fail(b, where + " (" + r.Name + ") names no parent table");
        // Any other stored value reads as prohibit, without an error.
        r.CascadeUpdate = b.U32LE(at + kRefUpdateRule) == kRefCascade;
        const size_t fields = b.U16LE(at + kRefFieldCount);
        // Checked before the arrays are read, so a damaged count cannot run past them.
        if (fields == 0 || fields > kRefMaxFields)
            Fail(b, where + " (" + r.Name + ") pairs " + std::to_string(fields) + " fields");
        r.ChildFieldNumbers = FieldNumbers(b, at + kRefChildFields, fields);
        r.ParentFieldNumbers = FieldNumbers(b, at + kRefParentFields, fields);
        // Only the lower bound can be tested here; the tables' field counts are not known until
        // ReadReferences.
        for (size_t k = 0; k < fields; ++k)
            if (r.ChildFieldNumbers[k] == 0 || r.ParentFieldNumbers[k] == 0)
                Fail(b, where + " (" + r.Name + ") names field 0");
        refs.push_back(std::move(r));
    }
    return refs;
}

std::vector<TReference> ReadReferences(const std::filesystem::path& folder, const std::string& base,
                                       const std::vector<std::string>& childFields,
                                       const TDecode& decode) {
    const auto path = FindCompanion(folder, base, "VAL");
    if (!path) return {};
    const std::vector<uint8_t> bytes = ReadFileStart(*path, kValMaxSize);
    const ByteView view(bytes, path->filename().string());
    std::vector<TReference> refs = ParseReferences(view, decode);
    for (TReference& r : refs) {
        // Stored numbers start at 1: with three fields, 3 gives names[2], while 0 and 4 throw.
        auto name = [&](const std::vector<std::string>& names, int number, const std::string& of) {
            if (number < 1 || size_t(number) > names.size())
                Fail(view, "reference " + r.Name + " names field " + std::to_string(number) +
                               " of " + of + ", which has " + std::to_string(names.size()));
            return names[size_t(number) - 1];
        };
        for (int n : r.ChildFieldNumbers) r.ChildFields.push_back(name(childFields, n, base));
        // Without the parent table, its field numbers stay unchecked against an upper bound.
        const auto parent = ParentFieldNames(folder, r.ParentTable, decode);
        if (parent)
            for (int n : r.ParentFieldNumbers)
                r.ParentFields.push_back(name(*parent, n, r.ParentTable));
    }
    return refs;
}

std::vector<TReference> Table::References() const {
    std::filesystem::path folder = std::filesystem::path(FPath).parent_path();
    // A bare "A.db" has no parent path; its companions are then looked for in the current
    // directory.
    if (folder.empty()) folder = ".";
    std::vector<std::string> names;
    for (const TFieldDef& f : FFieldDefs) names.push_back(f.Name);
    const CodePage& text = *FCodePage;
    try {
        return ReadReferences(folder, FName, names,
                              [&text](const std::string& raw) { return text.Decode(raw); });
    } catch (const Exception& e) {
        // Inside a member this finds Table::Fail, not the two-argument helper above; it puts the
        // table's name before the message and does not return.
        Fail(e.what());
    }
}

}  // namespace paradox
