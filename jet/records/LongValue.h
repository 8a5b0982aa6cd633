// MEMO and OLE values. The row holds a 12-byte header:
//
//   0  uint32 length (low 30 bits) | flags: 0x80000000 data inline after the
//      header; 0x40000000 data is one row of a long-value page; neither: a
//      chain of long-value rows, each starting with the uint32 pointer to the
//      next (0 ends the chain) followed by its part of the data
//   4  uint32 pointer (page << 8 | row) to the first long-value row
//   8  uint32 0
//
// Long-value rows live on data pages whose owner field reads "LVAL".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "db/ByteView.h"

namespace jet {

class PageFile;

struct LongValueHeader {
    enum class Kind { Inline, SinglePage, Chain };
    uint32_t Length = 0;
    Kind Storage = Kind::Inline;
    uint32_t Pointer = 0;

    static LongValueHeader Decode(const ByteView& field);
    std::array<uint8_t, 12> Encode() const;
};

// The value's bytes. `field` is the whole variable field of the row (header
// plus inline data). Pointers to nowhere, pages that are no long-value
// pages, chains that loop or end early, and lengths that disagree with the
// data are refused with an Exception naming `what`. `file` may be null when
// only inline values are expected.
std::vector<uint8_t> ReadLongValue(PageFile* file, const ByteView& field, const std::string& what);

}  // namespace jet
