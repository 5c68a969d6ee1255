#pragma once

#include <cstdint>
#include <span>

namespace byteshift {

enum class ShiftDirection { Encrypt, Decrypt };

// Adds (Encrypt) or subtracts (Decrypt) amount from every byte, modulo 256.
// Only amount mod 256 matters, so any non-negative amount is valid.
void shiftBytes(std::span<std::uint8_t> buffer, ShiftDirection direction, std::uint64_t amount);

}  // namespace byteshift
