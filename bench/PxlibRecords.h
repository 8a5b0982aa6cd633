// The anchor the benchmarks measure reading against: pxlib's record API,
// record by record, every field that is not a blob decoded (a blob's leader
// is in the record; its text is not read).
#pragma once

#include <paradox.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "db/Exception.h"

// Reads every record of `file`; returns the record count and adds the
// fields that held a value to `values`, so that no decoding is left out.
inline long ReadPxlibRecords(const std::filesystem::path& file, long& values) {
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, file.c_str()) < 0) {
        PX_delete(doc);
        throw Exception("pxlib cannot open " + file.string());
    }
    const int n = PX_get_num_records(doc);
    const int fields = PX_get_num_fields(doc);
    pxfield_t* f = PX_get_fields(doc);
    std::vector<char> rec(size_t(PX_get_recordsize(doc)));
    for (int r = 0; r < n; ++r) {
        if (!PX_get_record(doc, r, rec.data())) {
            PX_close(doc);
            PX_delete(doc);
            throw Exception("pxlib cannot read record " + std::to_string(r) + " of " +
                            file.string());
        }
        char* p = rec.data();
        for (int i = 0; i < fields; p += f[i].px_flen, ++i) {
            long l;
            short s;
            double d;
            char b;
            char* text = nullptr;
            switch (f[i].px_ftype) {
                case pxfAlpha:
                    if (PX_get_data_alpha(doc, p, f[i].px_flen, &text) > 0 && text) {
                        values += std::strlen(text) > 0;
                        doc->free(doc, text);
                    }
                    break;
                case pxfLong:
                case pxfDate:
                    values += PX_get_data_long(doc, p, 4, &l) > 0;
                    break;
                case pxfNumber:
                case pxfCurrency:
                    values += PX_get_data_double(doc, p, 8, &d) > 0;
                    break;
                case pxfShort:
                    values += PX_get_data_short(doc, p, 2, &s) > 0;
                    break;
                case pxfLogical:
                    values += PX_get_data_byte(doc, p, 1, &b) > 0;
                    break;
            }
        }
    }
    PX_close(doc);
    PX_delete(doc);
    return n;
}
