// Bounds-checked reads of little- and big-endian integers from file bytes.
// Every read names what is being read, so that a short or damaged structure
// fails with an Exception such as "CUSTOMER.DB: header: 2 bytes at 0x800 past
// the end (2048 bytes)" instead of reading out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ByteView {
  public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size, std::string what)
        : FData(data), FSize(size), FWhat(std::move(what)) {}
    ByteView(const std::vector<uint8_t>& v, std::string what)
        : ByteView(v.data(), v.size(), std::move(what)) {}

    size_t size() const { return FSize; }
    const uint8_t* data() const { return FData; }
    const std::string& What() const { return FWhat; }

    // Throws unless [offset, offset + length) lies inside the view.
    void Check(size_t offset, size_t length) const;
    bool Fits(size_t offset, size_t length) const {
        return offset <= FSize && length <= FSize - offset;
    }
    ByteView Sub(size_t offset, size_t length, const std::string& what) const;
    const uint8_t* Ptr(size_t offset, size_t length) const {
        Check(offset, length);
        return FData + offset;
    }

    uint8_t U8(size_t o) const { return *Ptr(o, 1); }
    uint16_t U16LE(size_t o) const {
        const uint8_t* p = Ptr(o, 2);
        return uint16_t(p[0] | p[1] << 8);
    }
    uint32_t U32LE(size_t o) const {
        const uint8_t* p = Ptr(o, 4);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint64_t U64LE(size_t o) const { return U32LE(o) | uint64_t(U32LE(o + 4)) << 32; }
    uint16_t U16BE(size_t o) const {
        const uint8_t* p = Ptr(o, 2);
        return uint16_t(p[0] << 8 | p[1]);
    }
    uint32_t U32BE(size_t o) const {
        const uint8_t* p = Ptr(o, 4);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    uint64_t U64BE(size_t o) const { return uint64_t(U32BE(o)) << 32 | U32BE(o + 4); }
    int16_t I16LE(size_t o) const { return static_cast<int16_t>(U16LE(o)); }
    int32_t I32LE(size_t o) const { return static_cast<int32_t>(U32LE(o)); }
    double F64LE(size_t o) const;

  private:
    const uint8_t* FData = nullptr;
    size_t FSize = 0;
    std::string FWhat;
};

// Writers into a byte buffer with the same bounds rule.
void PutU8(std::vector<uint8_t>& b, size_t o, uint8_t v);
void PutU16LE(std::vector<uint8_t>& b, size_t o, uint16_t v);
void PutU32LE(std::vector<uint8_t>& b, size_t o, uint32_t v);
void PutU64LE(std::vector<uint8_t>& b, size_t o, uint64_t v);
void PutU16BE(std::vector<uint8_t>& b, size_t o, uint16_t v);
void PutU32BE(std::vector<uint8_t>& b, size_t o, uint32_t v);
void PutU64BE(std::vector<uint8_t>& b, size_t o, uint64_t v);
void PutF64LE(std::vector<uint8_t>& b, size_t o, double v);

std::string Hex(uint64_t v);  // "0x1f"
