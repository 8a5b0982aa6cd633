/*
 * Keeps reads and writes of file bytes inside their buffers, turning a range that does not fit
 * into an Exception. The view's typed reads pass through Check and the Put functions through At,
 * which tests the value's whole width before the first byte is stored, so a refused write leaves
 * the buffer unchanged.
 */
#include "db/ByteView.h"

#include <cstring>

#include "db/Exception.h"

std::string Hex(uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    // The loop body runs once even for zero, which gives "0x0" rather than a bare "0x".
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return "0x" + s;
}

void ByteView::Check(size_t offset, size_t length) const {
    if (!Fits(offset, length))
        throw Exception(FWhat + ": " + std::to_string(length) + " bytes at " + Hex(offset) +
                        " past the end (" + std::to_string(FSize) + " bytes)");
}

ByteView ByteView::Sub(size_t offset, size_t length, const std::string& what) const {
    Check(offset, length);
    // The part shares the parent's bytes, so these must outlive it; its later errors carry `what`
    // and count offsets from the part's start.
    return ByteView(FData + offset, length, what);
}

double ByteView::F64LE(size_t o) const {
    uint64_t bits = U64LE(o);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

namespace {
uint8_t* At(std::vector<uint8_t>& b, size_t o, size_t n) {
    // Subtracting once o is known to fit avoids o + n, which could wrap around.
    if (o > b.size() || n > b.size() - o)
        throw Exception("write of " + std::to_string(n) + " bytes at " + Hex(o) +
                        " past the end of a " + std::to_string(b.size()) + "-byte buffer");
    return b.data() + o;
}
}  // namespace

void PutU8(std::vector<uint8_t>& b, size_t o, uint8_t v) { *At(b, o, 1) = v; }
void PutU16LE(std::vector<uint8_t>& b, size_t o, uint16_t v) {
    uint8_t* p = At(b, o, 2);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32LE(std::vector<uint8_t>& b, size_t o, uint32_t v) {
    uint8_t* p = At(b, o, 4);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutU64LE(std::vector<uint8_t>& b, size_t o, uint64_t v) {
    uint8_t* p = At(b, o, 8);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutU16BE(std::vector<uint8_t>& b, size_t o, uint16_t v) {
    uint8_t* p = At(b, o, 2);
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void PutU32BE(std::vector<uint8_t>& b, size_t o, uint32_t v) {
    uint8_t* p = At(b, o, 4);
    // Highest byte first: 0x12345678 is stored as 12 34 56 78.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
void PutU64BE(std::vector<uint8_t>& b, size_t o, uint64_t v) {
    uint8_t* p = At(b, o, 8);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (56 - 8 * i));
}
void PutF64LE(std::vector<uint8_t>& b, size_t o, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU64LE(b, o, bits);
}
