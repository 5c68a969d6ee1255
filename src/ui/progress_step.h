#pragma once

#include <cstdint>

namespace byteshift {

// Where a progress bar of steps + 1 positions stands when done of total bytes
// are through: steps once all are, and for an empty file.
constexpr int progressStep(std::uint64_t done, std::uint64_t total, int steps) {
  if (total == 0 || done >= total) {
    return steps;
  }
  return static_cast<int>(static_cast<long double>(done) * steps / static_cast<long double>(total));
}

}  // namespace byteshift
