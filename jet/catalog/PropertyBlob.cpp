/*
 * Converts property blobs between their stored bytes and blocks of properties, each block naming
 * the object it belongs to, such as a column. Parse checks the magic and walks the chunks: a names
 * chunk fills a list, and property records refer to it by index. Make builds a property from a
 * caller's value, Set puts it into a column's block, Encode writes the blob out again, and
 * StoredProperty::Decoded turns stored bytes back into a value. A code page of 0 means UCS-2 names
 * and the Jet 4 magic; another value means the Jet 3 magic and text in that code page.
 */
#include "jet/catalog/PropertyBlob.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/Schema.h"
#include "jet/pages/Layout.h"
#include "jet/text/CodePageText.h"
#include "jet/text/Names.h"
#include "jet/text/Text.h"

namespace jet {

using namespace format;

namespace {

// Make looks a property up by name and prefers the type given here to the kind of value it was
// handed. Bytes of 0 leaves the size to the type; EncodeValue acts on 4 alone.
struct KnownProperty {
    const char* Name;
    ColumnType Type;
    uint8_t Flags;
    uint8_t Bytes = 0;  // the value's size where Access departs from the type's own
};

// The value type and flags Access gives the column properties it knows, as
// its own files store them (and as the public descriptions of the format
// list them). The designer's own (ColumnWidth, ...) carry no engine flag.
constexpr KnownProperty kKnown[] = {
    {"Required", ColumnType::Boolean, kPropFlagEngine},
    {"AllowZeroLength", ColumnType::Boolean, kPropFlagEngine},
    {"DefaultValue", ColumnType::Memo, kPropFlagEngine},
    {"ValidationRule", ColumnType::Text, kPropFlagEngine},
    {"ValidationText", ColumnType::Text, kPropFlagEngine},
    {"Format", ColumnType::Text, kPropFlagEngine},
    {"InputMask", ColumnType::Text, kPropFlagEngine},
    {"Caption", ColumnType::Memo, kPropFlagEngine},
    {"Description", ColumnType::Memo, kPropFlagEngine},
    {"DecimalPlaces", ColumnType::Byte, kPropFlagEngine},
    {"DisplayControl", ColumnType::Integer, kPropFlagEngine},
    {"IMEMode", ColumnType::Byte, kPropFlagEngine},
    {"IMESentenceMode", ColumnType::Byte, kPropFlagEngine},
    {"UnicodeCompression", ColumnType::Boolean, kPropFlagEngine},
    {"TextFormat", ColumnType::Byte, kPropFlagEngine},
    {"ResultType", ColumnType::Byte, kPropFlagEngine},
    {"Expression", ColumnType::Memo, kPropFlagEngine},
    {"GUID", ColumnType::Binary, kPropFlagEngine},
    // Lookup fields (a combo or list box bound to a row source).
    {"RowSourceType", ColumnType::Text, kPropFlagEngine},
    {"RowSource", ColumnType::Memo, kPropFlagEngine},
    {"BoundColumn", ColumnType::Integer, kPropFlagEngine},
    {"ColumnCount", ColumnType::Integer, kPropFlagEngine},
    {"ColumnHeads", ColumnType::Boolean, kPropFlagEngine},
    {"ColumnWidths", ColumnType::Text, kPropFlagEngine},
    {"ListRows", ColumnType::Integer, kPropFlagEngine, 4},
    {"ListWidth", ColumnType::Text, kPropFlagEngine},
    {"LimitToList", ColumnType::Boolean, kPropFlagEngine},
    {"AllowMultipleValues", ColumnType::Boolean, kPropFlagEngine},
    {"AllowValueListEdits", ColumnType::Boolean, 0},
    {"ShowOnlyRowSourceValues", ColumnType::Boolean, 0},
    // Access's designer.
    // Stored as 16-bit integers of four bytes.
    {"ColumnWidth", ColumnType::Integer, 0, 4},
    {"ColumnOrder", ColumnType::Integer, 0, 4},
    {"ColumnHidden", ColumnType::Boolean, 0},
    {"TextAlign", ColumnType::Byte, 0},
};

constexpr uint8_t kTrue = 1;  // what Access stores for a yes (AllowZeroLength)

void Append16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// The cast to unsigned makes the shift give the two's complement bytes: -2 in two bytes is FE FF.
// Higher bytes are cut off silently, so the integer types check the value with InRange first.
void AppendInt(std::vector<uint8_t>& out, int64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}

// Both limits are themselves allowed. Without this check AppendInt would cut a value down: 300
// stored in one byte would read back as 44.
int64_t InRange(const TColumnProperty& p, int64_t lo, int64_t hi) {
    int64_t v = p.Value.AsInteger();
    if (v < lo || v > hi)
        throw Exception("Property '" + p.Name + "': the value " + std::to_string(v) +
                        " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) +
                        ").");
    return v;
}

// Text in a Jet 3 blob's code page, or in UCS-2 (Jet 4) when `codePage` is 0.
std::vector<uint8_t> EncodeBlobText(const std::string& text, uint16_t codePage,
                                    const std::string& what) {
    if (codePage == 0) return EncodeUcs2(text);
    std::string bytes;
    const std::u16string wide = Utf8ToUtf16(text);
    // `bad` is the index of a character the code page cannot hold, or npos when the whole text
    // fits; the message counts from 1, so index 0 is reported as character 1.
    const size_t bad = CodePageText::For(codePage).Encode(wide, bytes);
    if (bad != std::u16string_view::npos)
        throw Exception(what + " '" + text + "': character " + std::to_string(bad + 1) +
                        " cannot be stored in code page " + std::to_string(codePage) + ".");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> EncodeValue(const TColumnProperty& p, ColumnType type, uint8_t bytes,
                                 uint16_t codePage) {
    std::vector<uint8_t> out;
    // A size of 4 overrides the type, with the wider range that goes with it: ColumnWidth is typed
    // as a 16-bit integer yet may hold 100000, stored as A0 86 01 00.
    if (bytes == 4) {
        AppendInt(out, InRange(p, INT32_MIN, INT32_MAX), 4);
        return out;
    }
    switch (type) {
        case ColumnType::Boolean:
            out.push_back(p.Value.AsBoolean() ? kTrue : 0);
            break;
        case ColumnType::Byte:
            AppendInt(out, InRange(p, 0, 255), 1);
            break;
        case ColumnType::Integer:
            AppendInt(out, InRange(p, INT16_MIN, INT16_MAX), 2);
            break;
        case ColumnType::Long:
            AppendInt(out, InRange(p, INT32_MIN, INT32_MAX), 4);
            break;
        case ColumnType::Currency:
            AppendInt(out, p.Value.AsCurrency(), 8);
            break;
        case ColumnType::Double:
        case ColumnType::DateTime: {
            double d = type == ColumnType::Double ? p.Value.AsFloat() : p.Value.AsDateTime();
            uint64_t bits = 0;
            // Copies the bit pattern without converting the number, so 1.0 is stored as 00 00 00
            // 00 00 00 F0 3F.
            std::memcpy(&bits, &d, sizeof bits);
            AppendInt(out, int64_t(bits), 8);
            break;
        }
        case ColumnType::Text:
        case ColumnType::Memo:
            out =
                EncodeBlobText(p.Value.AsString(), codePage, "Property '" + p.Name + "': the text");
            break;
        default:
            out = p.Value.AsBytes();
            break;
    }
    // A record's 16-bit length counts its header and the value. With the eight header bytes Encode
    // writes, the longest value is 65527 bytes; one more would wrap the length field.
    if (out.size() > std::numeric_limits<uint16_t>::max() - kPropRecordHeaderSize)
        throw Exception("Property '" + p.Name + "': the value is too long.");
    return out;
}

}  // namespace

// Chooses the conversion by the stored type. A number whose stored size does not suit its type
// comes back as raw bytes instead of raising an exception.
Variant StoredProperty::Decoded() const {
    ByteView v(Value, "property " + Name);
    auto integer = [&](size_t bytes) {
        if (Value.size() < bytes) return Variant::FromBytes(Value);
        // Gathers the bytes low first. For a 16-bit value, FE FF gives 65534; its top bit is set,
        // so 65536 is taken off and -2 remains. One byte stays unsigned, matching the 0 to 255
        // that EncodeValue accepts.
        int64_t x = 0;
        for (size_t i = 0; i < bytes; ++i) x |= int64_t(Value[i]) << (8 * i);
        // Sign-extend the 16- and 32-bit types.
        if (bytes > 1 && (x >> (8 * bytes - 1)) & 1) x -= int64_t(1) << (8 * bytes);
        return Variant::FromInteger(x);
    };
    switch (ColumnType(Type)) {
        case ColumnType::Boolean:
            return Variant::FromBoolean(!Value.empty() && Value[0] != 0);
        // The stored size decides the width if it is 1, 2 or 4; otherwise the type's own width is
        // used. An Integer of three bytes is read from its first two, while a Long of three bytes
        // is too short and comes back raw.
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
            // Access stores some integer properties in more bytes than their
            // type has (ColumnWidth: a 16-bit integer in four bytes).
            return integer(Value.size() == 1 || Value.size() == 2 || Value.size() == 4
                               ? Value.size()
                               : size_t(ColumnType(Type) == ColumnType::Byte      ? 1
                                        : ColumnType(Type) == ColumnType::Integer ? 2
                                                                                  : 4));
        case ColumnType::Currency:
            return Value.size() == 8 ? Variant::FromCurrency(int64_t(v.U64LE(0)))
                                     : Variant::FromBytes(Value);
        case ColumnType::Double:
            return Value.size() == 8 ? Variant::FromDouble(v.F64LE(0)) : Variant::FromBytes(Value);
        case ColumnType::DateTime:
            return Value.size() == 8 ? Variant::FromDateTime(v.F64LE(0))
                                     : Variant::FromBytes(Value);
        case ColumnType::Text:
        case ColumnType::Memo:
            // The code page travels with the property, so its text can be decoded without the blob
            // it came from.
            if (CodePage != 0)
                return Variant::FromText(CodePageText::For(CodePage).Decode(v.data(), v.size()));
            return Variant::FromText(DecodeText(v));
        default:
            return Variant::FromBytes(Value);
    }
}

const StoredProperty* PropertyBlock::Find(const std::string& name) const {
    for (const StoredProperty& p : Properties)
        if (SameName(p.Name, name)) return &p;
    return nullptr;
}

PropertyBlob PropertyBlob::Parse(const std::vector<uint8_t>& bytes, const std::string& where,
                                 uint16_t codePage) {
    PropertyBlob blob(codePage);
    ByteView all(bytes, where + ": properties");
    const uint8_t* magic = codePage != 0 ? format3::kPropMagic : kPropMagic;
    // The length is tested first, so that memcmp does not read past the end of a short blob.
    if (bytes.size() < sizeof kPropMagic ||
        std::memcmp(bytes.data(), magic, sizeof kPropMagic) != 0)
        throw Exception(where + (codePage != 0
                                     ? ": the properties are not stored in the Jet 3 format."
                                     : ": the properties are not stored in the Jet 4 format."));
    auto name = [&](const ByteView& b) {
        return codePage != 0 ? CodePageText::For(codePage).Decode(b.data(), b.size())
                             : DecodeUcs2(b);
    };
    size_t at = sizeof kPropMagic;
    while (at < bytes.size()) {
        uint32_t length = all.U32LE(at);
        uint16_t type = all.U16LE(at + 4);
        // The length counts the chunk's own header. Refusing a smaller one also keeps the loop
        // moving: a length of 0 would leave `at` where it is for ever.
        if (length < kPropChunkHeaderSize || !all.Fits(at, length))
            throw Exception(where + ": a property chunk at " + Hex(at) + " has the length " +
                            std::to_string(length) + ", beyond the properties.");
        ByteView chunk = all.Sub(at + kPropChunkHeaderSize, length - kPropChunkHeaderSize,
                                 where + ": property chunk at " + Hex(at));
        if (type == kPropChunkNames) {
            for (size_t q = 0; q < chunk.size();) {
                // `n` counts bytes, not characters: in UCS-2 the name GUID has n = 8 and the next
                // entry starts 10 bytes on. A further names chunk goes on with the numbering.
                uint16_t n = chunk.U16LE(q);
                blob.FNames.push_back(name(chunk.Sub(q + 2, n, chunk.What())));
                q += 2 + size_t(n);
            }
        } else {
            PropertyBlock block;
            block.Kind = type;
            uint32_t nameBlock = chunk.U32LE(0);
            uint16_t n = chunk.U16LE(4);
            // The name part covers its own header and the name, and the records begin where it
            // ends. In UCS-2 the object name Id takes 4 bytes, which with the six header bytes
            // Encode writes makes 10.
            if (nameBlock < kPropBlockNameHeaderSize + n)
                throw Exception(chunk.What() + ": its name part is shorter than its name.");
            block.Object = name(chunk.Sub(kPropBlockNameHeaderSize, n, chunk.What()));
            for (size_t q = nameBlock; q < chunk.size();) {
                uint16_t recordLength = chunk.U16LE(q);
                if (recordLength < kPropRecordHeaderSize || !chunk.Fits(q, recordLength))
                    throw Exception(chunk.What() + ": a property at " + Hex(q) +
                                    " has a wrong length.");
                StoredProperty p;
                p.Flags = chunk.U8(q + 2);
                p.Type = chunk.U8(q + 3);
                uint16_t nameIndex = chunk.U16LE(q + 4);
                uint16_t size = chunk.U16LE(q + 6);
                // The index is checked against the names read so far, so a names chunk has to come
                // before the blocks that use it. The value may be shorter than the record's room;
                // stepping by recordLength skips the rest.
                if (nameIndex >= blob.FNames.size() || size > recordLength - kPropRecordHeaderSize)
                    throw Exception(chunk.What() + ": a property at " + Hex(q) +
                                    " names no stored name or is longer than its record.");
                p.Name = blob.FNames[nameIndex];
                p.CodePage = codePage;
                const uint8_t* value = chunk.Ptr(q + kPropRecordHeaderSize, size);
                p.Value.assign(value, value + size);
                block.Properties.push_back(std::move(p));
                q += recordLength;
            }
            blob.FBlocks.push_back(std::move(block));
        }
        at += length;
    }
    return blob;
}

std::vector<uint8_t> PropertyBlob::Encode() const {
    // Starting from the names as read keeps their indexes, and keeps names that no property uses
    // now. New ones are added to this copy, which leaves the blob itself unchanged.
    std::vector<std::string> names = FNames;
    auto indexOf = [&](const std::string& name) {
        // Compares exactly, so two spellings of a name that differ in case get entries of their
        // own and both are kept.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return uint16_t(i);
        names.push_back(name);
        return uint16_t(names.size() - 1);
    };
    // The blocks are encoded before the name pool, although they follow it in the output, because
    // indexOf may still add names on the way. Parse needs the pool in front to resolve the
    // indexes.
    std::vector<std::vector<uint8_t>> blocks;
    for (const PropertyBlock& b : FBlocks) {
        std::vector<uint8_t> body;
        std::vector<uint8_t> objectName = EncodeBlobText(b.Object, FCodePage, "The name");
        Append32(body, uint32_t(kPropBlockNameHeaderSize + objectName.size()));
        Append16(body, uint16_t(objectName.size()));
        body.insert(body.end(), objectName.begin(), objectName.end());
        for (const StoredProperty& p : b.Properties) {
            Append16(body, uint16_t(kPropRecordHeaderSize + p.Value.size()));
            body.push_back(p.Flags);
            body.push_back(p.Type);
            Append16(body, indexOf(p.Name));
            Append16(body, uint16_t(p.Value.size()));
            body.insert(body.end(), p.Value.begin(), p.Value.end());
        }
        std::vector<uint8_t> chunk;
        Append32(chunk, uint32_t(kPropChunkHeaderSize + body.size()));
        Append16(chunk, b.Kind);
        chunk.insert(chunk.end(), body.begin(), body.end());
        blocks.push_back(std::move(chunk));
    }
    std::vector<uint8_t> pool;
    for (const std::string& n : names) {
        std::vector<uint8_t> u = EncodeBlobText(n, FCodePage, "The property name");
        Append16(pool, uint16_t(u.size()));
        pool.insert(pool.end(), u.begin(), u.end());
    }
    const uint8_t* magic = FCodePage != 0 ? format3::kPropMagic : kPropMagic;
    std::vector<uint8_t> out(magic, magic + sizeof kPropMagic);
    Append32(out, uint32_t(kPropChunkHeaderSize + pool.size()));
    Append16(out, kPropChunkNames);
    out.insert(out.end(), pool.begin(), pool.end());
    for (const std::vector<uint8_t>& b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

const PropertyBlock* PropertyBlob::Column(const std::string& column) const {
    for (const PropertyBlock& b : FBlocks)
        if (b.Kind == kPropChunkColumn && SameName(b.Object, column)) return &b;
    return nullptr;
}

// `property` has to be made for this blob's code page, because Encode writes Value as it is,
// without converting it. A column without a block gets a new one at the end.
void PropertyBlob::Set(const std::string& column, const StoredProperty& property) {
    auto block = std::find_if(FBlocks.begin(), FBlocks.end(), [&](const PropertyBlock& b) {
        return b.Kind == kPropChunkColumn && SameName(b.Object, column);
    });
    if (block == FBlocks.end()) {
        PropertyBlock b;
        b.Kind = kPropChunkColumn;
        b.Object = column;
        FBlocks.push_back(std::move(b));
        // push_back may move the blocks, so the iterator is taken anew.
        block = FBlocks.end() - 1;
    }
    for (StoredProperty& p : block->Properties)
        if (SameName(p.Name, property.Name)) {
            std::string name = p.Name;  // the stored spelling stays
            // Replaces type, flags and value in place, so the property keeps its position in the
            // block.
            p = property;
            p.Name = name;
            return;
        }
    block->Properties.push_back(property);
}

std::vector<TColumnProperties> PropertyBlob::ColumnProperties() const {
    std::vector<TColumnProperties> out;
    for (const PropertyBlock& b : FBlocks) {
        if (b.Kind != kPropChunkColumn) continue;
        TColumnProperties c;
        c.Column = b.Object;
        for (const StoredProperty& p : b.Properties) c.Properties.push_back({p.Name, p.Decoded()});
        out.push_back(std::move(c));
    }
    return out;
}

// No block, no such property and an empty value all mean not required. The first byte is read
// directly, whatever the stored type.
bool PropertyBlob::IsRequired(const std::string& column) const {
    const PropertyBlock* b = Column(column);
    const StoredProperty* p = b ? b->Find("Required") : nullptr;
    return p && !p->Value.empty() && p->Value[0] != 0;
}

StoredProperty PropertyBlob::Make(const TColumnProperty& property, uint16_t codePage) {
    // The limit is 64 UTF-16 units, two bytes each in UCS-2: a name of 64 letters makes 128 bytes
    // and passes, while 65 letters fail. It is measured this way for Jet 3 code pages too.
    if (property.Name.empty() || EncodeUcs2(property.Name).size() / 2 > 64)
        throw Exception("'" + property.Name + "' is not a valid property name.");
    if (property.Value.IsNull())
        throw Exception("Property '" + property.Name + "': a property cannot be set to Null.");
    StoredProperty p;
    p.Name = property.Name;
    ColumnType type = ColumnType::Memo;
    uint8_t bytes = 0;
    auto known = std::find_if(std::begin(kKnown), std::end(kKnown), [&](const KnownProperty& k) {
        return SameName(k.Name, property.Name);
    });
    // The table's type wins over the kind of value given: the integer 2 for DecimalPlaces becomes
    // the single byte 02, and 300 is refused by InRange. The table's spelling replaces the
    // caller's as well.
    if (known != std::end(kKnown)) {
        p.Name = known->Name;
        p.Flags = known->Flags;
        type = known->Type;
        bytes = known->Bytes;
    } else {
        switch (property.Value.GetKind()) {
            case Variant::Kind::Boolean:
                type = ColumnType::Boolean;
                break;
            case Variant::Kind::Integer:
                // EncodeValue holds a Long to 32 bits, so an integer above 2147483647 throws
                // instead of being cut down.
                type = ColumnType::Long;
                break;
            case Variant::Kind::Double:
                type = ColumnType::Double;
                break;
            case Variant::Kind::Currency:
                type = ColumnType::Currency;
                break;
            case Variant::Kind::DateTime:
                type = ColumnType::DateTime;
                break;
            case Variant::Kind::Bytes:
                type = ColumnType::Binary;
                break;
            default:
                type = ColumnType::Text;
                break;
        }
    }
    p.Type = uint8_t(type);
    p.Value = EncodeValue(property, type, bytes, codePage);
    p.CodePage = codePage;
    return p;
}

}  // namespace jet
