#pragma once

#include <cstdint>
#include <span>

namespace byteshift::posix {

// Bytes from the kernel's random source; where it cannot give them, bytes
// from the clock and a counter, which differ from call to call.
void fillRandom(std::span<std::uint8_t> bytes);

}  // namespace byteshift::posix
