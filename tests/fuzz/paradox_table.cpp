// libFuzzer target: the Paradox table reader and its blob file.
//
// Input: u32 LE n, then n bytes written as FUZZ.DB, the rest as FUZZ.MB (none
// when empty). The table is opened, every record walked and every field read,
// blob contents included; an Exception is the expected answer to bad input,
// anything else (a crash, a sanitizer report, a hang) is a bug.
// Seeds: tests/fuzz/paradox_seeds.sh turns the fixture tables into inputs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/Exception.h"
#include "paradox/Table.h"

namespace {

// Enough to reach every code path; a table with more records only repeats them.
constexpr int kMaxRecords = 20000;

const std::filesystem::path& Scratch() {
    static const std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/tabhaul-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) std::abort();
        return std::filesystem::path(made);
    }();
    return dir;
}

void WriteFile(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    size_t dbSize =
        size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    data += 4;
    size -= 4;
    if (dbSize > size) dbSize = size;
    const std::filesystem::path db = Scratch() / "FUZZ.DB", mb = Scratch() / "FUZZ.MB";
    WriteFile(db, data, dbSize);
    std::filesystem::remove(mb);
    if (size > dbSize) WriteFile(mb, data + dbSize, size - dbSize);

    paradox::TableOptions options;
    // The protected seed tables answer to this password.
    options.Password = [](const std::string&) { return std::optional<std::string>("123"); };
    options.EnableBcd = (dbSize & 1) != 0;
    try {
        auto table = paradox::Table::Open(db.string(), options);
        int records = 0;
        for (; !table->Eof() && records < kMaxRecords; table->Next(), ++records)
            for (int f = 0; f < table->FieldCount(); ++f) {
                if (table->IsNull(f)) continue;
                (void)table->Value(f);
                (void)table->Bytes(f);
            }
        (void)table->CountRecords();
    } catch (const Exception&) {
    }
    return 0;
}
