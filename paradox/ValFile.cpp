#include "paradox/ValFile.h"

#include <algorithm>

#include "db/Exception.h"
#include "paradox/CompanionFiles.h"
#include "paradox/FieldCodec.h"
#include "paradox/Format.h"

namespace paradox {
namespace {

// .VAL files are small; anything this large is not one.
constexpr size_t kValMaxSize = 16u << 20;

[[noreturn]] void Fail(const ByteView& b, const std::string& msg) {
    throw Exception(b.What() + ": " + msg);
}

// Bytes a minimum, maximum or default value takes: the field's record size
// (an unknown type's declared size).
size_t ValueSize(const FieldInfo& f) {
    const size_t stored = StoredFieldSize(f.Type, f.Size);
    return stored ? stored : f.Size;
}

}  // namespace

TValFile TValFile::Parse(const ByteView& b) {
    if (b.size() < kValFirstCheck)
        Fail(b, "validity-check file of " + std::to_string(b.size()) + " bytes is too short");
    const uint8_t version = b.U8(kValVersion);
    if (version == kValParadox3Marker)
        Fail(b, "Paradox 3 layout (" + Hex(version) + " at " + Hex(kValVersion) +
                    "), which this reader does not know");
    if (version < kValVersionMin || version > kValVersionMax)
        Fail(b, "validity-check file version " + Hex(version) + " at " + Hex(kValVersion) +
                    " is not supported (only the layouts of Paradox 4 to 7 are read)");

    TValFile val;
    const size_t footer = b.U32LE(kValFooter);
    const size_t integrity = b.U32LE(kValIntegrity);
    const size_t n = b.U16LE(footer + kValFooterFieldCount);
    if (n == 0) Fail(b, "footer at " + Hex(footer) + " lists no fields");
    const size_t types = footer + kValFooterFieldNumbers + n * kFieldNumberSize;
    b.Check(types, n * kFieldInfoSize);
    for (size_t i = 0; i < n; ++i)
        val.FFields.push_back(
            {b.U8(types + i * kFieldInfoSize), b.U8(types + i * kFieldInfoSize + 1)});
    val.FChecks.resize(n);
    size_t name = types + n * kFieldInfoSize +
                  (version >= kValVersion70 ? kTableNameSizeV12 : kTableNameSize);
    for (size_t i = 0; i < n; ++i) {
        const size_t start = name;
        while (name < b.size() && b.U8(name) != 0) ++name;
        if (name >= b.size())
            Fail(b, "field name " + std::to_string(i + 1) + " at " + Hex(start) +
                        " runs past the end of the file");
        val.FFieldNames.emplace_back(reinterpret_cast<const char*>(b.data()) + start, name - start);
        ++name;
    }

    const size_t end = integrity != 0 ? integrity : footer;
    if (end < kValFirstCheck || end > footer)
        Fail(b, "section offset " + Hex(end) + " at " +
                    Hex(integrity != 0 ? kValIntegrity : kValFooter) +
                    " lies outside the file's layout");
    size_t pos = kValFirstCheck;
    const unsigned count = b.U8(kValCheckCount);
    for (unsigned i = 0; i < count; ++i) {
        if (pos + kCheckFixedSize > end)
            Fail(b,
                 "check " + std::to_string(i + 1) + " at " + Hex(pos) + " runs past " + Hex(end));
        const size_t field = b.U8(pos + kCheckField);
        if (field >= n)
            Fail(b, "check " + std::to_string(i + 1) + " at " + Hex(pos) + " names field " +
                        std::to_string(field + 1) + " of " + std::to_string(n));
        TFieldCheck& check = val.FChecks[field];
        check.Required = check.Required || b.U8(pos + kCheckRequired) != 0;
        check.HasDefault = check.HasDefault || b.U32LE(pos + kCheckDefault) != 0;

        const size_t value = ValueSize(val.FFields[field]);
        size_t size = kCheckFixedSize;
        if (b.U32LE(pos + kCheckLookup) != 0) size += kCheckLookupSize;
        for (size_t marker : {kCheckMinimum, kCheckMaximum, kCheckDefault})
            if (b.U32LE(pos + marker) != 0) size += value;
        if (b.U32LE(pos + kCheckPicture) != 0) size += b.U8(pos + kCheckPictureLength);
        pos += size;
    }
    if (pos != end)
        Fail(b, "the check entries end at " + Hex(pos) + " but the next section starts at " +
                    Hex(end));
    return val;
}

std::vector<bool> RequiredFields(const std::filesystem::path& folder, const std::string& base,
                                 const std::vector<FieldInfo>& fields,
                                 std::vector<std::string>& warnings) {
    std::vector<bool> required(fields.size(), false);
    const auto path = FindCompanion(folder, base, "VAL");
    if (!path) return required;
    try {
        const std::vector<uint8_t> bytes = ReadFileStart(*path, kValMaxSize);
        const ByteView view(bytes, path->filename().string());
        const TValFile val = TValFile::Parse(view);
        if (val.Fields().size() != fields.size())
            Fail(view, "written for " + std::to_string(val.Fields().size()) +
                           " fields, but the table has " + std::to_string(fields.size()));
        for (size_t i = 0; i < fields.size(); ++i)
            if (val.Fields()[i].Type != fields[i].Type)
                Fail(view,
                     "field " + std::to_string(i + 1) + " has another type than in the table");
        for (size_t i = 0; i < fields.size(); ++i) {
            const TFieldCheck& c = val.Checks()[i];
            required[i] = c.Required && !c.HasDefault && fields[i].Type != kFtAutoInc;
        }
    } catch (const Exception& e) {
        // The table's data does not depend on its validity checks: it opens
        // without them, and the caller learns what was left out.
        warnings.push_back(std::string("validity checks not read: ") + e.what() +
                           "; no field is marked required");
        std::fill(required.begin(), required.end(), false);
    }
    return required;
}

}  // namespace paradox
