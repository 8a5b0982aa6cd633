// A table's warnings in words for the user. The reader's warnings name the
// companion file and the fault in the file's terms ("CUSTOMER.VAL: 2 bytes
// at 0x2afc6a05 lie past the end of the file (463 bytes)"); the user is told
// what was left out and why ("validity checks not read: CUSTOMER.VAL is
// damaged; no field is marked required"), and the file's terms are kept as
// the warning's detail for the report.
#pragma once

#include <string>

struct TWarningText {
    std::string Text;    // what the user reads
    std::string Detail;  // the fault in the file's terms; empty when Text says it all
};

// The user's words for one of the reader's warnings. A warning of another
// shape is its own text, without detail.
TWarningText PlainWarning(const std::string& warning);
