#pragma once

#include <cstdint>
#include <vector>

namespace byteshift {

// The contents of a file read whole, such as the settings file. Such a
// buffer stays within a signed 32-bit length; the file commands stream
// their files instead and hold no more than a chunk.
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kMaxBufferLength = 0x7fffffffu;

}  // namespace byteshift
