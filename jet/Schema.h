// What a table is made of, as the DDL front end hands it to the storage writer
// and as the reader reports it back: columns and indexes by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/Format.h"

namespace jet {

// Column type codes as stored in a Jet 4 table definition.
enum class ColumnType : uint8_t {
    Boolean = 0x01,   // YESNO, BIT
    Byte = 0x02,      // BYTE
    Integer = 0x03,   // SMALLINT, SHORT (16 bits)
    Long = 0x04,      // INTEGER, LONG (32 bits)
    Currency = 0x05,  // CURRENCY, MONEY
    Single = 0x06,    // REAL, SINGLE
    Double = 0x07,    // FLOAT, DOUBLE
    DateTime = 0x08,  // DATETIME
    Binary = 0x09,    // BINARY(n)
    Text = 0x0A,      // TEXT(n)
    Ole = 0x0B,       // LONGBINARY, OLEOBJECT
    Memo = 0x0C,      // MEMO, LONGTEXT
    Guid = 0x0F,      // GUID
    Numeric = 0x10,   // NUMERIC(p,s)
    Complex = 0x12,   // attachments, multi-value fields, memo histories (ACE)
    BigInt = 0x13,    // Large Number, 64 bits (Access 2016 and later)
    DateExt = 0x14,   // Date/Time Extended, 42 bytes of text (Access 2019 and later)
};

struct ColumnSpec {
    std::string Name;
    ColumnType Type = ColumnType::Text;
    int Length = 0;  // characters for Text, bytes for Binary; 0 = type's own size
    bool NotNull = false;
    bool CompressedUnicode = false;    // WITH COMPRESSION
    uint8_t Precision = 0, Scale = 0;  // Numeric
    bool AutoNumber = false;           // COUNTER: a Long the engine numbers
};

struct IndexColumnSpec {
    std::string Column;
    bool Descending = false;
};

struct IndexSpec {
    std::string Name;
    std::vector<IndexColumnSpec> Columns;
    bool Unique = false;
    bool Primary = false;
    bool IgnoreNulls = false;
    bool Required = false;  // DISALLOW NULL
};

struct TableSpec {
    std::string Name;
    std::vector<ColumnSpec> Columns;
    std::optional<IndexSpec> PrimaryKey;  // named "PrimaryKey" unless a CONSTRAINT names it
};

// A relationship between two tables: the child's (foreign key) columns refer
// pairwise to the referenced (parent) table's columns, which a unique index
// covers. What ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY asks for.
struct RelationshipSpec {
    std::string Name;
    std::string Table;  // the child, which holds the foreign key
    std::vector<std::string> Columns;
    std::string ReferencedTable;                 // the parent
    std::vector<std::string> ReferencedColumns;  // empty: the parent's primary key
    bool CascadeUpdates = false;
    bool CascadeDeletes = false;
};

// A relationship as MSysRelationships stores it (one row per column pair);
// Flags as stored there (format::kRelFlag*).
struct Relationship {
    std::string Name;
    std::string Table;
    std::vector<std::string> Columns;
    std::string ReferencedTable;
    std::vector<std::string> ReferencedColumns;
    uint32_t Flags = 0;

    bool Enforced() const { return (Flags & format::kRelFlagNotEnforced) == 0; }
    bool CascadeUpdates() const { return (Flags & format::kRelFlagCascadeUpdates) != 0; }
    bool CascadeDeletes() const { return (Flags & format::kRelFlagCascadeDeletes) != 0; }
};

}  // namespace jet
