// A read stream over a blob's bytes already in memory, as both the source and
// the target tables hand them out.
#pragma once

#include <cstdint>
#include <vector>

#include "components/Field.h"

class TMemoryReadStream : public TBlobStream {
  public:
    explicit TMemoryReadStream(std::vector<uint8_t> data) : FData(std::move(data)) {}
    int64_t Size() const override { return static_cast<int64_t>(FData.size()); }
    size_t Read(uint8_t* buffer, size_t count) override;
    // Refused: the stream was opened for reading.
    void Write(const uint8_t* buffer, size_t count) override;

  private:
    std::vector<uint8_t> FData;
    size_t FPos = 0;
};
