#include "files/posix/random_bytes.h"

#include <atomic>
#include <chrono>
#include <cstddef>

#include "files/posix/retry_interrupted.h"
#include "files/posix/system_calls.h"

namespace byteshift::posix {
namespace {

bool fromTheKernel(std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t got =
        retryInterrupted([&] { return systemCalls().getrandom(bytes.data(), bytes.size(), 0); });
    if (got <= 0) {
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

// Temps are created exclusively, so these only need to keep names apart.
void fromTheClock(std::span<std::uint8_t> bytes) {
  static std::atomic<std::uint64_t> calls{0};
  auto state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (calls.fetch_add(1) * 0x9e3779b97f4a7c15u);
  for (std::uint8_t& byte : bytes) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    byte = static_cast<std::uint8_t>(state >> 56);
  }
}

}  // namespace

void fillRandom(std::span<std::uint8_t> bytes) {
  if (!fromTheKernel(bytes)) {
    fromTheClock(bytes);
  }
}

}  // namespace byteshift::posix
