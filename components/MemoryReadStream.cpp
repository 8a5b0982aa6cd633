/*
 * Hands out a blob's bytes piece by piece, with FPos counting those already read; a Read at the
 * end returns 0.
 */
#include "components/MemoryReadStream.h"

#include <algorithm>
#include <cstring>

#include "db/Exception.h"

size_t TMemoryReadStream::Read(uint8_t* buffer, size_t count) {
    const size_t n = std::min(count, FData.size() - FPos);
    // Skipped for zero bytes, since an empty vector's data() may be null and memcpy must not be
    // given that.
    if (n) std::memcpy(buffer, FData.data() + FPos, n);
    FPos += n;
    return n;
}

void TMemoryReadStream::Write(const uint8_t*, size_t) {
    throw Exception("Cannot write to a blob stream opened for reading.");
}
