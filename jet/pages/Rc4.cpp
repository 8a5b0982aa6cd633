/*
 * Shuffles a 256-byte permutation by the key, then XORs bytes drawn from it over the caller's
 * buffer in place, keeping no state between calls.
 */
#include "jet/pages/Rc4.h"

#include <utility>

namespace jet {

void Rc4Apply(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    // An empty key skips the shuffle, whose modulo would divide by zero.
    if (keyLength > 0) {
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            j = uint8_t(j + s[i] + key[size_t(i) % keyLength]);
            std::swap(s[i], s[j]);
        }
    }
    uint8_t i = 0, j = 0;
    for (size_t k = 0; k < length; ++k) {
        i = uint8_t(i + 1);
        j = uint8_t(j + s[i]);
        std::swap(s[i], s[j]);
        data[k] ^= s[uint8_t(s[i] + s[j])];
    }
}

}  // namespace jet
