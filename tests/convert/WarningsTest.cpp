// The reader's warnings in a user's words, with the file's terms kept as
// the detail.
#include <gtest/gtest.h>

#include <string>

#include "convert/Warnings.h"

// A warning in a known shape has three parts: what was not read, the file with its technical
// reason, and the consequence after the semicolon. Text keeps the first, replaces the reason with
// a plain phrase and ends with the consequence; Detail holds the middle part word for word,
// without the consequence.
TEST(PlainWarning, SaysWhatWasLeftOutAndWhy) {
    struct Case {
        std::string Warning, Text, Detail;
    };
    // The reason picks the phrase, not the kind of file: of the two index warnings, the named pipe
    // gives "is not a regular file" and the wrong key field count gives "is damaged". For an index
    // the consequence is reworded too, from "read without it" to "converted without that index".
    // The blob warning names its table first, and "Table E: " appears in neither result.
    const Case cases[] = {
        {"validity checks not read: CUSTOMER.VAL: 2 bytes at 0x2afc6a05 lie past the end of the "
         "file (463 bytes); no field is marked required",
         "validity checks not read: CUSTOMER.VAL is damaged; no field is marked required",
         "CUSTOMER.VAL: 2 bytes at 0x2afc6a05 lie past the end of the file (463 bytes)"},
        {"validity checks not read: paradox-ascii.val: Paradox 3 layout (0x1 at 0x1), which this "
         "reader does not know; no field is marked required",
         "validity checks not read: paradox-ascii.val is in the Paradox 3 layout, which Tabhaul "
         "does not read; no field is marked required",
         "paradox-ascii.val: Paradox 3 layout (0x1 at 0x1), which this reader does not know"},
        {"validity checks not read: T.VAL: validity-check file version 0x20 at 0x0 is not "
         "supported (only the layouts of Paradox 4 to 7 are read); no field is marked required",
         "validity checks not read: T.VAL is of a version Tabhaul does not read; no field is "
         "marked required",
         "T.VAL: validity-check file version 0x20 at 0x0 is not supported (only the layouts of "
         "Paradox 4 to 7 are read)"},
        {"index not read: T.X02: /x/T.X02 is a named pipe (FIFO), not a regular file; the table "
         "is read without it",
         "index not read: T.X02 is not a regular file; the table is converted without that index",
         "T.X02: /x/T.X02 is a named pipe (FIFO), not a regular file"},
        {"index not read: DAMAGED.XG0: key field count 1 at 0x23 is wrong; the table is read "
         "without it",
         "index not read: DAMAGED.XG0 is damaged; the table is converted without that index",
         "DAMAGED.XG0: key field count 1 at 0x23 is wrong"},
        {"blob file not read: Table E: E.MB: cannot open /x/E.MB: Permission denied; the table "
         "has no records",
         "blob file not read: E.MB cannot be read; the table has no records",
         "E.MB: cannot open /x/E.MB: Permission denied"},
        // Other shapes are their own words.
        {"the header of T.DB counts 5 records, but its block chain held 4",
         "the header of T.DB counts 5 records, but its block chain held 4", ""},
        {"references not read: T.VAL: damaged", "references not read: T.VAL: damaged", ""},
        {"index not read: no file name here; the table is read without it",
         "index not read: no file name here; the table is read without it", ""},
    };
    // The expectations are non-fatal, so one wrong phrase does not hide the cases after it; the
    // trace tells which warning failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Warning);
        const TWarningText plain = PlainWarning(c.Warning);
        EXPECT_EQ(plain.Text, c.Text);
        // An empty Detail goes with a Text equal to the whole warning, so nothing is lost when no
        // rewording applies.
        EXPECT_EQ(plain.Detail, c.Detail);
    }
}
