// RC4 keystream XOR: Jet masks part of the header page with it, and an
// encoded database masks every page with a key derived from the page number.
// Applying it twice restores the input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jet {

void Rc4Apply(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);

}  // namespace jet
