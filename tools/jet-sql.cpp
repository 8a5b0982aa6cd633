// jet-sql: runs Jet SQL data-definition statements on a database by hand.
//
//   jet-sql FILE.mdb STATEMENT...   runs each statement in order and reports
//                                   "ok" or the engine's message for each
//   jet-sql FILE.mdb                lists the tables schema (name and type)
//   jet-sql --new FILE.mdb          creates an empty database
//
// Exit status: 0 when everything succeeded, 1 when a statement failed (the
// ones after it still run), 2 for a file that cannot be opened or created.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "db/ProcessSignals.h"
#include "jet/Engine.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: jet-sql FILE.mdb [STATEMENT...]\n"
                 "       jet-sql --new FILE.mdb\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "--new") == 0) {
        if (argc != 3) return Usage();
        try {
            jet::Engine::CreateDatabase(argv[2]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "jet-sql: %s\n", e.what());
            return 2;
        }
        std::printf("created %s\n", argv[2]);
        return 0;
    }
    try {
        jet::Engine engine(argv[1]);
        if (argc == 2) {
            for (const jet::SchemaTable& row : engine.TablesSchema())
                std::printf("%s\t%s\n", row.TableType.c_str(), row.TableName.c_str());
            return 0;
        }
        int status = 0;
        for (int i = 2; i < argc; ++i) {
            try {
                engine.Execute(argv[i]);
                std::printf("ok: %s\n", argv[i]);
            } catch (const std::exception& e) {
                std::printf("failed: %s\n  %s\n", argv[i], e.what());
                status = 1;
            }
        }
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jet-sql: %s\n", e.what());
        return 2;
    }
}
