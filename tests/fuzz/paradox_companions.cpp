// libFuzzer target: the parsers of a table's companion files, the validity
// checks (.VAL) and the secondary index headers (.Xnn, .XGn).
//
// Input: one selector byte, then the file. Selector % 3: 0 parses a .VAL;
// 1 and 2 place the bytes as T.X02 or T.XG0 beside a four-field keyed table
// and gather its index definitions. An Exception (.VAL) or a warning (index
// files) is the expected answer to bad input. Seeds: tests/fuzz/paradox_seeds.sh.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "paradox/IndexFiles.h"
#include "paradox/ValFile.h"

namespace {

const std::filesystem::path& Scratch() {
    static const std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/tabhaul-fuzzc-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) std::abort();
        return std::filesystem::path(made);
    }();
    return dir;
}

// The table the index files belong to: ID (key), FK1, B1, FK, as in fk4.db.
paradox::TableHeader Table() {
    paradox::TableHeader h;
    h.FileType = 0;
    h.FieldCount = 4;
    h.KeyFieldCount = 1;
    h.Fields = {{0x04, 4}, {0x04, 4}, {0x01, 3}, {0x04, 4}};
    h.FieldNames = {"ID", "FK1", "B1", "FK"};
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned selector = data[0] % 3;
    ++data, --size;
    try {
        if (selector == 0) {
            (void)paradox::TValFile::Parse(ByteView(data, size, "T.VAL"));
            return 0;
        }
        for (const char* name : {"T.X02", "T.XG0"}) std::filesystem::remove(Scratch() / name);
        std::ofstream(Scratch() / (selector == 1 ? "T.X02" : "T.XG0"), std::ios::binary)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
        static const paradox::TableHeader table = Table();
        std::vector<std::string> warnings;
        (void)paradox::ReadIndexDefs(
            Scratch(), "T", table, [](const std::string& s) { return s; }, warnings);
    } catch (const Exception&) {
    }
    return 0;
}
