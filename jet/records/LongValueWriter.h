// Storing MEMO and OLE values. The row holds a 12-byte header:
//
//   0  uint32 length | flags: 0x80 in the top byte: the data follows inline;
//      0x40: the data is one row on a long-value page; 0: a chain of rows
//   4  pointer (page << 8 | row) to the first long-value row (0 inline)
//   8  uint32 0
//
// Long-value pages are data pages owned by "LVAL" and recorded in the
// column's own usage maps. In a chain every row starts with the pointer to
// the next row (0 in the last). The chain is written from its end, so each
// row is complete on disk before anything points at it. Jet 3 (Access 97)
// stores long values the same way; only its rows are smaller, as its pages
// are (the largest row a page of the file takes, see RowEncoder.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/pages/DataPageWriter.h"
#include "jet/records/TableDef.h"

namespace jet {

class LongValueWriter {
  public:
    // Values up to this size may be kept inside the row.
    static constexpr size_t kMaxInline = 64;

    LongValueWriter(PageFile& file, Allocator& allocator, const ColumnDef& column,
                    std::string what);

    // Stores `data` and returns the field bytes for the row (header, plus
    // the data when it is kept inline).
    std::vector<uint8_t> Store(const std::vector<uint8_t>& data, bool allowInline);

    // The header of an inline value (what Store gives when it keeps the data in the row).
    static std::vector<uint8_t> Inline(const std::vector<uint8_t>& data);
    // Every row pointer of the value whose header is `header` (empty when inline).
    static std::vector<uint32_t> Rows(PageFile& file, const std::vector<uint8_t>& header,
                                      const std::string& what);

  private:
    DataPageWriter FPages;
    std::string FWhat;
    size_t FSingleRowMax;  // the largest piece of a value one row carries
};

}  // namespace jet
