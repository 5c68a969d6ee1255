#pragma once

#include <cstdint>
#include <vector>

namespace byteshift {

// A file's contents. Files are held whole, so the count stays within a
// signed 32-bit length.
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kMaxBufferLength = 0x7fffffffu;

}  // namespace byteshift
