/*
 * Turns a table's stored definition into a flat list of key and value texts. DescribeDefinition
 * finds the table in the catalog, reads its definition and its properties once, then appends lines
 * in a fixed sequence: table counts, columns, indexes, catalog row, properties, permissions. The
 * owner and the permissions come from scans of MSysObjects and MSysACEs, where rows are matched by
 * the object's Id. The helpers before it give bytes and property values one text form, so equal
 * stored values give equal lines.
 */
#include "jet/Definition.h"

#include <cstdio>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/TableWriter.h"

namespace jet {

using namespace format;

namespace {

// `digits` is a minimum width padded with zeros, not a limit: 10 gives "0x0a", or "0x0000000a"
// with 8 digits, and 300 gives "0x12c".
std::string HexByte(unsigned v, int digits = 2) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*x", digits, v);
    return b;
}

// Two digits per byte, run together without the "0x": the bytes 1 and 255 give "01ff", and no
// bytes give an empty text.
std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t c : bytes) s += HexByte(c).substr(2);
    return s;
}

// Flags and type code come before the value, so properties that read the same but are stored
// differently still differ. A true Boolean with flags 0 and type 1 gives "flags 0x00 type 0x01
// yes".
std::string ValueText(const StoredProperty& p) {
    Variant v = p.Decoded();
    std::string text;
    switch (v.GetKind()) {
        case Variant::Kind::Bytes:
            text = HexBytes(v.AsBytes());
            break;
        case Variant::Kind::Boolean:
            text = v.AsBoolean() ? "yes" : "no";
            break;
        default:
            text = v.AsString();
    }
    return "flags " + HexByte(p.Flags) + " type " + HexByte(p.Type) + " " + text;
}

}  // namespace

std::vector<DefinitionLine> DescribeDefinition(Database& db, const std::string& table) {
    // `o` is used down to the permission rows, so the catalog must not be reloaded before the end.
    const CatalogObject* o = db.GetCatalog().FindTable(table);
    if (!o) {
        db.ReadTableDef(table);  // fails with Jet's message
        return {};
    }
    // The catalog's spelling of the name is used from here on, so the letter case the caller typed
    // does not reach the output.
    TableDef def = db.ReadTableDef(o->Name);
    const PropertyBlob properties = db.ReadProperties(*o);
    std::vector<DefinitionLine> out;
    auto add = [&](const std::string& key, const std::string& value) {
        out.emplace_back(key, value);
    };
    add("table", o->Name);
    add("table.type", HexByte(def.TableType));
    add("table.rows", std::to_string(def.RowCount));
    add("table.autonumber", std::to_string(def.NextAutoNumber));
    add("table.autonumber_flag", HexByte(def.Header[kTdefAutoNumberFlagOffset]));
    add("table.columns", std::to_string(def.Columns.size()));
    add("table.next_column_number", std::to_string(def.MaxColumns));
    add("table.variable_columns", std::to_string(def.VarColumnCount));
    add("table.logical_indexes", std::to_string(def.LogicalIndexes.size()));
    add("table.real_indexes", std::to_string(def.RealIndexes.size()));
    for (const ColumnDef* c : def.OrderedColumns()) {
        std::string k = "column[" + c->Name + "].";
        // A calculated column's stored type code is not that of its values.
        add(k + "type",
            HexByte(c->TypeCode) + (c->IsCalculated() ? " calculated " : " ") + c->SqlType());
        // The expression line is added even when no such property is found, with an empty value,
        // so every calculated column has the key.
        if (c->IsCalculated()) {
            const PropertyBlock* block = properties.Column(c->Name);
            const StoredProperty* expression = block ? block->Find("Expression") : nullptr;
            add(k + "expression", expression ? expression->Decoded().AsString() : "");
        }
        add(k + "number", std::to_string(c->Number));
        add(k + "flags", HexByte(c->Flags));
        add(k + "extra_flags", HexByte(c->ExtraFlags));
        add(k + "length", std::to_string(c->Length));
        if (c->Type == ColumnType::Numeric) {
            add(k + "precision", std::to_string(c->Precision));
            add(k + "scale", std::to_string(c->Scale));
        } else if (c->Type == ColumnType::Text || c->Type == ColumnType::Memo) {
            add(k + "sort_order", std::to_string(c->SortOrder));
            add(k + "sort_version", std::to_string(c->Block[kColSortVersionOffset]));
        }
        // The key changes with the kind of storage, so a fixed and a variable column never look
        // alike merely because offset and index are the same number.
        add(k + (c->IsFixed() ? "fixed_offset" : "variable_index"),
            std::to_string(c->IsFixed() ? c->FixedOffset : c->VarIndex));
    }
    for (const LogicalIndexDef& li : def.LogicalIndexes) {
        std::string k = "index[" + li.Name + "].";
        add(k + "kind", li.IsPrimary()      ? "primary key"
                        : li.IsForeignKey() ? "foreign key"
                                            : "index");
        // RealIndex is a position in RealIndexes and must be checked before use: with two real
        // indexes, 2 is already out of range. Such an index gets its kind and this line only.
        if (li.RealIndex >= def.RealIndexes.size()) {
            add(k + "real_index", "missing " + std::to_string(li.RealIndex));
            continue;
        }
        const RealIndexDef& real = def.RealIndexes[li.RealIndex];
        std::string columns;
        for (const IndexColumnDef& ic : real.Columns) {
            // An index column whose number matches no column of the table shows as "?", as in "Id
            // ascending, ? descending".
            const ColumnDef* c = def.ColumnByNumber(ic.Number);
            columns += (columns.empty() ? "" : ", ") + (c ? c->Name : "?") + " " +
                       (ic.Ascending ? "ascending" : "descending");
        }
        add(k + "columns", columns);
        // The order byte of each column slot in use (Access leaves old bytes
        // in the unused ones).
        std::string orders;
        // Bounded by the slots of the block as well as by the column count. The order byte is the
        // third of each entry; values 1 and 2 in two slots give "0102".
        for (uint32_t s = 0; s < real.Columns.size() && s < kRealIndexMaxColumns; ++s)
            orders +=
                HexByte(real.Block[kRealIndexColumnsOffset + s * kRealIndexColumnEntrySize + 2])
                    .substr(2);
        add(k + "column_order_flags", orders);
        add(k + "flags", HexByte(real.Flags));
        add(k + "first_page", std::to_string(real.RootPage));
        if (li.IsForeignKey())
            add(k + "relationship", "type " + HexByte(li.RelationshipType) + " related index " +
                                        std::to_string(li.RelatedIndex) + " cascade " +
                                        HexByte(li.CascadeUpdates) + "/" +
                                        HexByte(li.CascadeDeletes));
        else
            add(k + "marks", HexByte(li.CascadeUpdates) + "/" + HexByte(li.CascadeDeletes));
    }
    // The catalog row.
    add("object.flags", HexByte(o->Flags, 8));
    {
        TableReader objects(db, "MSysObjects");
        while (objects.Next()) {
            // The scan goes on after a match, so the owner line appears once for each row with
            // this Id.
            if (ValueOf(objects.Columns(), objects.Values(), "Id").AsInteger() != o->Id) continue;
            const Variant& owner = ValueOf(objects.Columns(), objects.Values(), "Owner");
            add("object.owner", owner.IsNull() ? "null" : HexBytes(owner.AsBytes()));
        }
    }
    for (const PropertyBlock& b : properties.Blocks()) {
        // The kind is tested before the name, so a column's block is labelled as one whatever its
        // name; among the others, an empty name means the table itself.
        std::string owner = b.Kind == kPropChunkColumn ? "column " + b.Object
                            : b.Object.empty()         ? "table"
                                                       : "object " + b.Object;
        for (const StoredProperty& p : b.Properties)
            add("property[" + owner + "]." + p.Name, ValueText(p));
    }
    // Its permission rows.
    if (db.GetCatalog().FindTable("MSysACEs")) {
        TableReader aces(db, "MSysACEs");
        while (aces.Next()) {
            const auto& cols = aces.Columns();
            const auto& vals = aces.Values();
            if (ValueOf(cols, vals, "ObjectId").AsInteger() != o->Id) continue;
            const Variant& sid = ValueOf(cols, vals, "SID");
            const Variant& acm = ValueOf(cols, vals, "ACM");
            const Variant& inherit = ValueOf(cols, vals, "FInheritable");
            // Rows with the same SID give lines with the same key, which a list of pairs keeps and
            // a map would merge.
            add("ace[" + (sid.IsNull() ? std::string("null") : HexBytes(sid.AsBytes())) + "]",
                "ACM " + (acm.IsNull() ? std::string("null") : std::to_string(acm.AsInteger())) +
                    " inheritable " + (inherit.AsBoolean() ? "yes" : "no"));
        }
    }
    return out;
}

}  // namespace jet
