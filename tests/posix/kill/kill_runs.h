#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>

#include "files/bytes.h"

namespace byteshift::testing {

// What the child's rewrite (the encrypt shift by 3) makes of bytes.
inline Bytes shiftedByThree(Bytes bytes) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte + 3);
  }
  return bytes;
}

// The seed of the random kills: BYTESHIFT_KILL_SEED replays a run printed
// before, else a new one.
inline std::uint64_t seedOfThisRun() {
  if (const char* chosen = std::getenv("BYTESHIFT_KILL_SEED")) {
    return std::strtoull(chosen, nullptr, 10);
  }
  return std::random_device{}();
}

}  // namespace byteshift::testing
