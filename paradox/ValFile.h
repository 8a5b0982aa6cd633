// A table's validity checks (.VAL): per field whether it must hold a value,
// its default, minimum and maximum, its picture and its table lookup.
//
// Layout of the files written by Paradox 4 to 7 (version byte 0x09..0x0C;
// little-endian; the offsets are named in paradox/Format.h):
//   0x00 u8   change counter
//   0x01 u8   version
//   0x02 u8   number of check entries
//   0x09 u32  offset of the footer
//   0x0D u32  offset of the referential-integrity section, 0 = none
//   0x35      check entries, one after the other:
//     +0x00 u8  field index (0-based)        +0x01 u8  picture length incl. NUL
//     +0x02 u8  required (non-zero)          +0x03 u8  flags: lookup kind in bits
//               0x01 (fill all corresponding fields) and 0x02 (help: the user
//               picks from the lookup table); 0x04, 0x08, 0x10 automatic
//               picture, fill and lookup
//     +0x04 u32 table-lookup marker          +0x0C u32 minimum marker
//     +0x10 u32 maximum marker               +0x14 u32 default marker
//     +0x18 u32 picture marker
//     +0x1C     an 80-byte table-lookup block when its marker is non-zero (the
//               lookup table's file name, "destination.db", zero-terminated;
//               stale bytes after it), then
//               the values whose marker is non-zero, in the order minimum,
//               maximum, default (each in the field's record encoding and
//               size), then the picture (its length).
//   The entries end where the referential-integrity section (or, without
//   one, the footer) begins.
//   footer: u16 field count, 4 bytes, u16 field number x count,
//           {u8 type, u8 size} x count, stored table name, field names.
// Version 0x0C (Paradox 7) keeps this layout; only the stored table name in
// the footer grows from 79 to 261 bytes, as in version-12 table headers.
// The markers are stale pointers of the program that wrote the file; only
// whether they are zero means anything.
//
// Paradox 3 wrote another, undocumented layout (its second byte is 0x01).
// Neither it nor a damaged file stops the table from opening: its required
// flags are left out and a warning says so.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "db/ByteView.h"
#include "db/FieldValidity.h"
#include "paradox/TableHeader.h"

namespace paradox {

class CodePage;

// One field's checks as stored: values in the field's record encoding, texts
// in the table's code page.
struct TFieldCheck {
    bool Required = false;
    bool HasDefault = false;
    uint8_t Flags = 0;
    std::vector<uint8_t> Minimum, Maximum, Default;  // empty when absent
    bool HasMinimum = false, HasMaximum = false;
    std::string Picture;  // without its terminating zero
    std::string Lookup;   // the lookup table's file name; empty when none
};

class TValFile {
  public:
    // `bytes.What()` names the file in messages; a malformed file throws.
    static TValFile Parse(const ByteView& bytes);

    // One entry per field of the table the file was written for.
    const std::vector<TFieldCheck>& Checks() const { return FChecks; }
    const std::vector<FieldInfo>& Fields() const { return FFields; }
    // Raw names, in the table's code page.
    const std::vector<std::string>& FieldNames() const { return FFieldNames; }

  private:
    std::vector<TFieldCheck> FChecks;
    std::vector<FieldInfo> FFields;
    std::vector<std::string> FFieldNames;
};

// The validity checks of a table's fields, decoded: one entry per field, or
// none when the table has no .VAL or its .VAL cannot be used (then a warning
// as RequiredFields gives). Values come as the table gives its own values
// (BCD as decimal text with `enableBcd`, as a double without); texts are
// decoded from `text`. Lookup tables are named by their file's base name.
// Required as RequiredFields says.
std::vector<TFieldValidity> ReadValidity(const std::filesystem::path& folder,
                                         const std::string& base,
                                         const std::vector<FieldInfo>& fields, const CodePage& text,
                                         bool enableBcd, std::vector<std::string>& warnings);

// Whether each field of a table must hold a value: the .VAL beside the table
// (<base>.VAL, any case) marks it required and gives it no default, and it is
// not an autoincrement field (those number themselves). Without a .VAL nothing
// is required. `fields` are the table's own fields. A .VAL that cannot be
// used (Paradox 3 layout, unknown version, damaged, written for another field
// list) marks nothing required and adds a warning beginning "validity checks
// not read: " that names the file and the fault.
std::vector<bool> RequiredFields(const std::filesystem::path& folder, const std::string& base,
                                 const std::vector<FieldInfo>& fields,
                                 std::vector<std::string>& warnings);

}  // namespace paradox
