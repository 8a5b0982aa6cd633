// Fuzzes the Jet read side. Inputs of at least two pages are whole database
// files: header, catalog, every table definition, row and long value of every
// table is read. Shorter inputs are a table definition and a row: a uint16
// length, that many definition bytes, then the row, decoded column by column
// without a file behind it. Any Exception is an accepted answer; crashes,
// sanitizer reports, hangs and leaks are findings.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Format.h"
#include "jet/records/RowDecoder.h"
#include "jet/records/TableDef.h"

namespace {

// The scratch file whole-file inputs are written to; removed at exit.
struct ScratchFile {
    std::string Path = "/tmp/jet_parse_fuzz_" + std::to_string(::getpid()) + ".mdb";
    ~ScratchFile() { std::remove(Path.c_str()); }
};

void ReadFile(const uint8_t* data, size_t size) {
    static const ScratchFile scratch;
    const std::string& path = scratch.Path;
    std::vector<uint8_t> bytes(data, data + size);
    bytes.resize((size + jet::format::kPageSize - 1) / jet::format::kPageSize *
                 jet::format::kPageSize);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    try {
        jet::Database db(path, jet::PageFile::Mode::ReadOnly);
        for (const jet::CatalogObject& o : db.GetCatalog().Objects()) {
            if (o.Type != jet::format::kObjectTypeTable) continue;
            try {
                jet::TableReader rows(db, o.Name);
                while (rows.Next()) {
                }
            } catch (const Exception&) {
            }
        }
        (void)db.TablesSchema();
    } catch (const Exception&) {
    }
}

void ReadDefinitionAndRow(const uint8_t* data, size_t size) {
    if (size < 2) return;
    size_t length = size_t(data[0]) | size_t(data[1]) << 8;
    if (length > size - 2) return;
    std::vector<uint8_t> def(data + 2, data + 2 + length);
    std::vector<uint8_t> row(data + 2 + length, data + size);
    try {
        jet::TableDef t = jet::TableDef::Parse(def, "fuzz");
        (void)t.Encode();
        jet::RowDecoder decoder(t, nullptr, "fuzz");
        ByteView view(row, "row");
        for (const jet::ColumnDef& c : t.Columns) {
            try {
                (void)decoder.Value(view, c);
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 2 * jet::format::kPageSize)
        ReadFile(data, size);
    else
        ReadDefinitionAndRow(data, size);
    return 0;
}
