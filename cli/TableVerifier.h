// The proof that a table arrived: the converted table read back from the
// target and compared with its source, row by row and value by value. Each
// source value is compared as the conversion maps it: through the target
// column's kind (an integer as an integer, money as currency to four
// decimals, bytes given to a MEMO column as one character per byte, a null
// yes/no as No). Rows are compared in order: the conversion appends them in
// the source's order and the target's rows are read back in stored order.
//
// Both sides are read one row at a time, so memory stays flat whatever the
// table's size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/AdoTableReader.h"
#include "components/ParadoxDatabase.h"
#include "components/StoredText.h"

struct TVerification {
    bool Verified = false;
    int64_t Rows = 0;  // rows compared
    // The first differences found.
    std::vector<std::string> Differences;
    // What stopped the comparison (a table that cannot be read), if anything.
    std::string Failure;
};

class TTableVerifier {
  public:
    // The target is opened for reading only; throws when it cannot be.
    TTableVerifier(TDatabase& source, const std::string& targetPath);

    // Compares one table; `progress` hears rows compared of the source's total.
    TVerification Verify(const std::string& table,
                         const std::function<void(int64_t done, int64_t total)>& progress = {});

    // Differences collected before a table's comparison stops.
    size_t MaxDifferences = 5;
    // The conversion wrote '?' for characters an Access 97 target's code
    // page cannot hold: a source text is compared as so written.
    bool ReplacedUnmappable = false;

  private:
    TDatabase& FSource;
    TADOTableReader FTarget;
    TStoredText FText;
};

// True when `target` holds what the conversion makes of `source` in a
// target that holds text as `text` says; with `replaced`, a character its
// code page cannot hold is expected as '?'.
bool SameThroughMapping(const Variant& source, const Variant& target,
                        const TStoredText& text = TStoredText(), bool replaced = false);
// A value as a difference shows it: numbers and dates as text, text quoted
// and cut, bytes by their count.
std::string DescribeValue(const Variant& value);
