// One open Paradox table (.DB): its header, field definitions, and a forward
// cursor over the records in block-chain order with field values decoded on
// demand from the current record.
//
// Blocks are read in large sequential windows, so a scan costs a few big reads
// rather than one per block; memory stays at one window whatever the table's size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/FieldDef.h"
#include "db/FieldValidity.h"
#include "db/IndexDef.h"
#include "db/Variant.h"
#include "paradox/BlobFile.h"
#include "paradox/CodePage.h"
#include "paradox/Crypt.h"
#include "paradox/FileReader.h"
#include "paradox/References.h"
#include "paradox/TableHeader.h"

namespace paradox {

struct TableOptions {
    // BCD fields as ftBCD with decimal text values; off: ftFloat with doubles.
    bool EnableBcd = true;
    // Code page of tables that store none (versions 3 and 4); 0 = the default 437.
    int CodePage = 0;
    // Asked for the password of a protected table.
    TPasswordCallback Password;
    // The session's passwords, tried before asking; one asked for that fits
    // is added (see TTableCipher::Unlock). None when null.
    std::vector<std::string>* Passwords = nullptr;
};

class Table {
  public:
    // Opens the .DB at `path`. The table's name is the file's base name. Throws
    // Exception naming the table when the file is missing, damaged or
    // protected without the right password, or when its records need a .MB
    // that is missing. A companion file that only describes the table (.VAL,
    // .Xnn, .XGn) and cannot be read leaves out what it would have given and
    // adds a warning instead.
    static std::unique_ptr<Table> Open(const std::string& path, const TableOptions& options = {});
    ~Table();

    const std::string& Name() const { return FName; }
    const std::string& Path() const { return FPath; }
    const TableHeader& Header() const { return FHeader; }
    const CodePage& Text() const { return *FCodePage; }
    int FieldCount() const { return static_cast<int>(FFieldDefs.size()); }
    const std::vector<TFieldDef>& FieldDefs() const { return FFieldDefs; }
    const std::vector<TIndexDef>& IndexDefs() const { return FIndexDefs; }
    // The validity checks of the .VAL, one per field; empty without a usable .VAL.
    const std::vector<TFieldValidity>& Validity() const { return FValidity; }
    // What was left out while opening, one line each naming the file and the
    // fault (an index file or validity checks that could not be read).
    const std::vector<std::string>& Warnings() const { return FWarnings; }
    // The table's references to parent tables, read from its .VAL when asked
    // (see References.h): a damaged block throws here, never when opening.
    std::vector<TReference> References() const;

    // Cursor. A freshly opened table stands on its first record (Eof when empty).
    // Reaching the end adds a warning when the header counts other records
    // than the chain held.
    void First();
    void Next();
    bool Eof() const { return FCursor.Record == nullptr; }
    // The records in the chain, counted by a scan of the block headers.
    uint64_t CountRecords() const;

    // Values of the current record (field index from 0). Eof is an Exception.
    bool IsNull(int field) const;
    Variant Value(int field) const;
    // Raw content: blob contents as stored, Bytes fields, Alpha bytes.
    std::vector<uint8_t> Bytes(int field) const;
    // Reusable-buffer access for scans: the field's text into `out` (false when null).
    bool TextInto(int field, std::string& out) const;

  private:
    Table() = default;
    struct Layout {
        size_t Offset;
        size_t Size;
        uint8_t Code;
        unsigned Scale;
    };
    const uint8_t* Field(int field, const Layout*& layout) const {
        if (!FCursor.Record || static_cast<size_t>(field) >= FLayout.size()) FieldFail(field);
        layout = &FLayout[static_cast<size_t>(field)];
        return FCursor.Record + layout->Offset;
    }
    [[noreturn]] void FieldFail(int field) const;
    static bool IsNullAt(const Layout& l, const uint8_t* p);
    std::string Where() const;
    [[noreturn]] void Fail(const std::string& what) const;
    void CheckRecordCount();

    // The steps of Open, in order.
    void ReadHeader();
    void ChooseCodePage();
    // Returns whether the table has blob fields.
    bool LayOutFields();
    void CheckKeyAndChain() const;
    void ReadCompanions(const std::string& folder);
    void CountBlocks();
    void OpenBlobFile(const std::string& folder);

    std::string FName, FPath;
    TableHeader FHeader;
    TableOptions FOptions;
    std::unique_ptr<FileReader> FFile;
    std::unique_ptr<BlobFile> FBlobs;
    std::unique_ptr<CodePage> FCodePage;
    std::optional<TTableCipher> FCipher;
    std::vector<TFieldDef> FFieldDefs;
    std::vector<TIndexDef> FIndexDefs;
    std::vector<TFieldValidity> FValidity;
    std::vector<std::string> FWarnings;
    std::vector<Layout> FLayout;
    uint32_t FBlockCount = 0;    // whole blocks the file holds
    bool FCountChecked = false;  // the record count warning was given

    // A run of consecutive blocks read in one go, deciphered.
    struct Window {
        std::vector<uint8_t> Data;
        uint32_t First = 0, Blocks = 0;
    };
    // A position in the block chain.
    struct Cursor {
        std::vector<bool> Visited;  // by block number, to stop a looping chain
        uint32_t Block = 0;
        uint32_t RecordsInBlock = 0, IndexInBlock = 0;
        uint64_t RecordNo = 0;
        const uint8_t* Record = nullptr;
    };
    const uint8_t* LoadBlock(Window& w, uint32_t block) const;
    void Start(Cursor& c, Window& w) const;
    void Advance(Cursor& c, Window& w) const;  // to the next record
    void EnterChain(Cursor& c, Window& w, uint32_t block) const;

    Window FWindow;
    Cursor FCursor;
};

}  // namespace paradox
