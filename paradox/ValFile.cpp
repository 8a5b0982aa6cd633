/*
 * Reads a table's validity checks and matches them to the table's fields. TValFile::Parse works on
 * the bytes alone: it takes the field list from the footer first, because the size of each stored
 * value depends on its field's type, and then walks the check entries. ReadValidity finds the
 * file, compares its field list with the table's and decodes the raw values; it turns an Exception
 * from any of these steps into a warning and an empty result. RequiredFields reduces that result
 * to one flag per field.
 */
#include "paradox/ValFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "db/Exception.h"
#include "paradox/CodePage.h"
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
    // A size of 0 is replaced by the declared size, so that the walk over the entries can still
    // step past the value.
    const size_t stored = StoredFieldSize(f.Type, f.Size);
    return stored ? stored : f.Size;
}

// Timestamps beyond this many milliseconds either way are no dates.
constexpr double kMaxTimestampMs = 1e16;

// A minimum, maximum or default in the field's record encoding, as the table
// gives its own values; all-zero bytes (the null value) give null.
Variant DecodeValue(const ByteView& b, const std::vector<uint8_t>& raw, const FieldInfo& f,
                    const CodePage& text, bool enableBcd, const std::string& field) {
    // Needs at least one byte, since several cases read p[0] or more; ReadValidity passes only
    // values that are not empty.
    const uint8_t* p = raw.data();
    // Nulls must be sorted out before decoding, or an empty value would turn into a real number or
    // date. BCD has a test of its own because its first byte also carries the scale.
    if (f.Type == kFtBcd ? IsNullBcd(p) : IsNullBytes(p, raw.size())) return Variant();
    switch (f.Type) {
        case kFtAlpha: {
            // Text shorter than the field ends at its first zero; text that fills the field has
            // none and is taken at full width.
            const void* nul = std::memchr(p, 0, raw.size());
            const size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : raw.size();
            return Variant::FromText(text.Decode(p, n));
        }
        case kFtShort:
            return Variant::FromInteger(DecodeShort(p));
        case kFtLong:
        case kFtAutoInc:
            return Variant::FromInteger(DecodeLong(p));
        case kFtMoney:
        case kFtNumber:
            return Variant::FromDouble(DecodeDouble(p));
        case kFtLogical:
            // The high bit only marks the value as not null: 0x80 gives false and 0x81 gives true,
            // while a plain 0 has already been returned as null.
            return Variant::FromBoolean((p[0] & 0x7F) != 0);
        case kFtDate:
            return Variant::FromDateTime(DateFromDays(DecodeLong(p)));
        case kFtTime:
            return Variant::FromDateTime(TimeFromMs(DecodeLong(p)));
        case kFtTimestamp: {
            const double ms = DecodeDouble(p);
            // Infinities, NaN and absurd magnitudes are stopped before the conversion to a date.
            // The throw costs the table all its checks, not just this one.
            if (!std::isfinite(ms) || std::fabs(ms) > kMaxTimestampMs)
                Fail(b, "the check on field " + field + " holds an impossible timestamp");
            return Variant::FromDateTime(TimestampFromMs(ms));
        }
        case kFtBcd: {
            // The number of decimals comes from the value's own first byte, not from the declared
            // size in f.
            std::string digits = DecodeBcd(p, p[0] & kBcdScaleMask);
            // Text keeps every decimal digit; the double below may round.
            if (enableBcd) return Variant::FromText(std::move(digits));
            double d = 0;
            // from_chars expects a point as the decimal separator whatever the locale, which a
            // locale-dependent conversion would not.
            std::from_chars(digits.data(), digits.data() + digits.size(), d);
            return Variant::FromDouble(d);
        }
        default:
            // Memo, binary and the like take no values in a check.
            return Variant();
    }
}

// The file's base name: "destination.db" -> "destination".
std::string WithoutExtension(const std::string& file) {
    // Only the last extension goes: "a.b.db" gives "a.b". A name whose only dot comes first, such
    // as ".db", is kept whole rather than becoming empty.
    const size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

}  // namespace

TValFile TValFile::Parse(const ByteView& b) {
    if (b.size() < kValFirstCheck)
        Fail(b, "validity-check file of " + std::to_string(b.size()) + " bytes is too short");
    const uint8_t version = b.U8(kValVersion);
    // Tested before the version range, so that this known but unread layout gets a message of its
    // own.
    if (version == kValParadox3Marker)
        Fail(b, "Paradox 3 layout (" + Hex(version) + " at " + Hex(kValVersion) +
                    "), which this reader does not know");
    if (version < kValVersionMin || version > kValVersionMax)
        Fail(b, "validity-check file version " + Hex(version) + " at " + Hex(kValVersion) +
                    " is not supported (only the layouts of Paradox 4 to 7 are read)");

    TValFile val;
    const size_t footer = b.U32LE(kValFooter);
    const size_t integrity = b.U32LE(kValIntegrity);
    // This count sizes the field list, the checks and the names, and bounds the field index of
    // each entry.
    const size_t n = b.U16LE(footer + kValFooterFieldCount);
    if (n == 0) Fail(b, "footer at " + Hex(footer) + " lists no fields");
    const size_t types = footer + kValFooterFieldNumbers + n * kFieldNumberSize;
    // One check covers all type and size pairs that the loop reads.
    b.Check(types, n * kFieldInfoSize);
    for (size_t i = 0; i < n; ++i)
        val.FFields.push_back(
            {b.U8(types + i * kFieldInfoSize), b.U8(types + i * kFieldInfoSize + 1)});
    // Fields that no entry mentions keep an empty check, so Checks() lines up with Fields() by
    // index.
    val.FChecks.resize(n);
    // The first field name follows the stored table name, whose fixed slot is stepped over; its
    // width depends on the version as in the table header.
    size_t name = types + n * kFieldInfoSize +
                  (version >= kValVersion70 ? kTableNameSizeV12 : kTableNameSize);
    for (size_t i = 0; i < n; ++i) {
        const size_t start = name;
        while (name < b.size() && b.U8(name) != 0) ++name;
        // The scan stopped at the end of the file without finding a zero, so the name is cut off.
        if (name >= b.size())
            Fail(b, "field name " + std::to_string(i + 1) + " at " + Hex(start) +
                        " runs past the end of the file");
        val.FFieldNames.emplace_back(reinterpret_cast<const char*>(b.data()) + start, name - start);
        ++name;
    }

    // With the footer at 0x200 and an integrity section at 0x180, the entries end at 0x180; with
    // an integrity offset of 0 they end at 0x200.
    const size_t end = integrity != 0 ? integrity : footer;
    // Keeps the entries between the fixed part and the footer, so the walk below cannot read
    // footer bytes as checks.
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
        // The stored index counts from 0 while messages count from 1; the test also protects the
        // access to FChecks and FFields.
        if (field >= n)
            Fail(b, "check " + std::to_string(i + 1) + " at " + Hex(pos) + " names field " +
                        std::to_string(field + 1) + " of " + std::to_string(n));
        // Entries for the same field share one TFieldCheck: a flag combined with "or" stays set
        // once any entry sets it, while Flags and the stored values come from the latest entry
        // that gives them.
        TFieldCheck& check = val.FChecks[field];
        check.Required = check.Required || b.U8(pos + kCheckRequired) != 0;
        check.Flags = b.U8(pos + kCheckFlags);

        // The variable part: whatever the markers say is there, in order.
        const size_t value = ValueSize(val.FFields[field]);
        // Markers are read relative to entry, because pos moves on as the variable parts are
        // taken.
        const size_t entry = pos;
        pos += kCheckFixedSize;
        // Claims the next n bytes of the entry and returns where they start. The parts carry no
        // offsets of their own, so the order of the calls is what defines the layout.
        auto take = [&](size_t n, const char* what) {
            if (pos + n > end)
                Fail(b, std::string("the ") + what + " of check " + std::to_string(i + 1) + " at " +
                            Hex(entry) + " runs past " + Hex(end));
            const size_t at = pos;
            pos += n;
            return at;
        };
        if (b.U32LE(entry + kCheckLookup) != 0) {
            const size_t at = take(kCheckLookupSize, "table lookup");
            // The name ends at its first zero, but the whole block has been claimed, so stale
            // bytes after the name do not shift what follows.
            size_t n = 0;
            while (n < kCheckLookupSize && b.U8(at + n) != 0) ++n;
            check.Lookup.assign(reinterpret_cast<const char*>(b.data()) + at, n);
        }
        const std::pair<size_t, std::vector<uint8_t>*> values[] = {{kCheckMinimum, &check.Minimum},
                                                                   {kCheckMaximum, &check.Maximum},
                                                                   {kCheckDefault, &check.Default}};
        // For an entry at 0x35 with 2-byte values and markers for minimum and default only, the
        // fixed part ends at 0x51, the minimum is read there, the default at 0x53, and the next
        // part starts at 0x55.
        for (const auto& [marker, out] : values) {
            if (b.U32LE(entry + marker) == 0) continue;
            const size_t at = take(value, "value");
            out->assign(b.data() + at, b.data() + at + value);
        }
        check.HasMinimum = check.HasMinimum || b.U32LE(entry + kCheckMinimum) != 0;
        check.HasMaximum = check.HasMaximum || b.U32LE(entry + kCheckMaximum) != 0;
        check.HasDefault = check.HasDefault || b.U32LE(entry + kCheckDefault) != 0;
        if (b.U32LE(entry + kCheckPicture) != 0) {
            // The length comes from the fixed part and is claimed in full, even when the picture's
            // zero comes earlier.
            const size_t length = b.U8(entry + kCheckPictureLength);
            const size_t at = take(length, "picture");
            size_t n = 0;
            while (n < length && b.U8(at + n) != 0) ++n;
            check.Picture.assign(reinterpret_cast<const char*>(b.data()) + at, n);
        }
    }
    // Entries have no total length to compare with, so landing exactly on end is the test that
    // every size was worked out correctly; a gap or leftover bytes reject the file.
    if (pos != end)
        Fail(b, "the check entries end at " + Hex(pos) + " but the next section starts at " +
                    Hex(end));
    return val;
}

// The result is all or nothing: one entry per field, or empty. Callers must allow for the empty
// case before indexing by field.
std::vector<TFieldValidity> ReadValidity(const std::filesystem::path& folder,
                                         const std::string& base,
                                         const std::vector<FieldInfo>& fields, const CodePage& text,
                                         bool enableBcd, std::vector<std::string>& warnings) {
    std::vector<TFieldValidity> result;
    // Having no .VAL is normal, so this returns without a warning.
    const auto path = FindCompanion(folder, base, "VAL");
    if (!path) return result;
    try {
        const std::vector<uint8_t> bytes = ReadFileStart(*path, kValMaxSize);
        const ByteView view(bytes, path->filename().string());
        const TValFile val = TValFile::Parse(view);
        // Checks are matched to fields by position alone, so a file written for another field list
        // would put them on the wrong fields.
        if (val.Fields().size() != fields.size())
            Fail(view, "written for " + std::to_string(val.Fields().size()) +
                           " fields, but the table has " + std::to_string(fields.size()));
        // The values were cut out by the file's own field list but are decoded by the table's, so
        // the types must agree.
        for (size_t i = 0; i < fields.size(); ++i)
            if (val.Fields()[i].Type != fields[i].Type)
                Fail(view,
                     "field " + std::to_string(i + 1) + " has another type than in the table");
        // Sized only after the field lists agree; the loop can then index Checks() and fields
        // together.
        result.resize(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            const TFieldCheck& c = val.Checks()[i];
            const std::string name = std::to_string(i + 1);
            TFieldValidity& v = result[i];
            // A default fills a required field; an autoincrement numbers itself.
            v.Required = c.Required && !c.HasDefault && fields[i].Type != kFtAutoInc;
            // A default that is all zero bytes is a null default: none.
            if (!c.Default.empty())
                v.Default = DecodeValue(view, c.Default, fields[i], text, enableBcd, name);
            // A bound that is absent leaves the member as constructed, and one that is all zero
            // bytes decodes to null.
            if (!c.Minimum.empty())
                v.Minimum = DecodeValue(view, c.Minimum, fields[i], text, enableBcd, name);
            if (!c.Maximum.empty())
                v.Maximum = DecodeValue(view, c.Maximum, fields[i], text, enableBcd, name);
            // Pictures and lookups mean nothing for a blob field.
            v.Picture = text.Decode(c.Picture);
            if (!c.Lookup.empty()) {
                // Decoded first, so that the dot is looked for in text rather than in raw code
                // page bytes.
                v.LookupTable = WithoutExtension(text.Decode(c.Lookup));
                // The flag bits are read only when there is a lookup table for them to describe.
                v.LookupAllFields = (c.Flags & kLookupAllFields) != 0;
                v.LookupHelp = (c.Flags & kLookupHelp) != 0;
            }
        }
    } catch (const Exception& e) {
        // The table's data does not depend on its validity checks: it opens
        // without them, and the caller learns what was left out.
        warnings.push_back(std::string("validity checks not read: ") + e.what() +
                           "; no field is marked required");
        // A value that fails to decode may come after earlier fields were filled in. Dropping
        // those too keeps the warning true, since no field is then marked required.
        result.clear();
    }
    return result;
}

std::vector<bool> RequiredFields(const std::filesystem::path& folder, const std::string& base,
                                 const std::vector<FieldInfo>& fields,
                                 std::vector<std::string>& warnings) {
    // Only the Required flags are used here, so neither the code page nor the BCD setting affects
    // the result.
    const CodePage text(kDefaultCodePage);
    const std::vector<TFieldValidity> validity =
        ReadValidity(folder, base, fields, text, false, warnings);
    // Sized by the table, not by validity: when that is empty the loop does not run and every
    // field stays false.
    std::vector<bool> required(fields.size(), false);
    for (size_t i = 0; i < validity.size(); ++i) required[i] = validity[i].Required;
    return required;
}

}  // namespace paradox
