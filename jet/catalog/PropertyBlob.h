// The properties of a table and of its columns as Access keeps them, in the
// table's MSysObjects.LvProp value (layout in jet/Format.h, "Property blob").
// Parsing keeps the name chunk's order and every stored value as bytes, so
// that Parse(x).Encode() == x for the blobs Access writes; a change replaces
// or adds single properties and leaves the rest as they were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/ColumnProperty.h"
#include "db/Variant.h"

namespace jet {

struct StoredProperty {
    std::string Name;
    uint8_t Flags = 0;  // format::kPropFlag*
    uint8_t Type = 0;   // a column type code (ColumnType)
    std::vector<uint8_t> Value;
    uint16_t CodePage = 0;  // Jet 3: the code page of a text value

    // The value as a Variant: yes/no as Boolean, numbers as Integer or
    // Double, text as Text, anything else as Bytes.
    Variant Decoded() const;
};

struct PropertyBlock {
    uint16_t Kind = 0;   // format::kPropChunkObject or kPropChunkColumn
    std::string Object;  // the column's name; empty for the table itself
    std::vector<StoredProperty> Properties;

    const StoredProperty* Find(const std::string& name) const;  // letter case ignored
};

class PropertyBlob {
  public:
    // Parses a stored blob; `where` names the table in messages. A blob of
    // another format or one whose lengths do not add up is an Exception.
    // A Jet 3 blob (`codePage` non-zero) starts "KKD\0" instead of "MR2\0"
    // and holds its names and text in that code page; it encodes back the
    // same way.
    static PropertyBlob Parse(const std::vector<uint8_t>& bytes, const std::string& where,
                              uint16_t codePage = 0);
    // An empty blob: Jet 4's form, or Jet 3's in `codePage` when non-zero.
    PropertyBlob() = default;
    explicit PropertyBlob(uint16_t codePage) : FCodePage(codePage) {}
    uint16_t CodePage() const { return FCodePage; }
    // The stored bytes; a Jet 3 blob refuses a name its code page cannot
    // hold (an Exception naming it).
    std::vector<uint8_t> Encode() const;
    bool Empty() const { return FBlocks.empty(); }

    const std::vector<PropertyBlock>& Blocks() const { return FBlocks; }
    // The block of the column named `column` (letter case ignored); null when none.
    const PropertyBlock* Column(const std::string& column) const;
    // Sets one property of a column: replaces a property of the same name
    // (letter case ignored), else adds it; a column without a block gets one.
    void Set(const std::string& column, const StoredProperty& property);

    // A property as Access stores it: the value type and flags Access gives
    // the name (Required a yes/no, DefaultValue a memo, DisplayControl a
    // 16-bit integer, ...), else by the value's kind. A value that does not
    // convert to the type, or a null, is an Exception naming the property.
    // With `codePage` (a Jet 3 blob's) text goes into that code page, and
    // a character it cannot hold is refused.
    static StoredProperty Make(const TColumnProperty& property, uint16_t codePage = 0);

    // Every column's properties, decoded, in the stored order.
    std::vector<TColumnProperties> ColumnProperties() const;
    // Whether the column's Required property is set to yes.
    bool IsRequired(const std::string& column) const;

  private:
    uint16_t FCodePage = 0;
    std::vector<std::string> FNames;  // the name chunk as stored, new names appended
    std::vector<PropertyBlock> FBlocks;
};

}  // namespace jet
