#include "files/win32/random_bytes_win32.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace byteshift::win32 {
namespace {

std::atomic<std::uint64_t> fallbackCalls{0};

// SplitMix64: spreads each step of a counter over all 64 bits.
std::uint64_t mixed(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

void fillFromCounter(FileCalls& calls, std::span<std::uint8_t> bytes) {
  LARGE_INTEGER counter{};
  calls.queryCounter(&counter);
  std::uint64_t state = static_cast<std::uint64_t>(counter.QuadPart) ^
                        (fallbackCalls.fetch_add(1) * 0xd1b54a32d192ed03ull);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % sizeof word == 0) {
      word = mixed(state);
    }
    bytes[i] = static_cast<std::uint8_t>(word >> (CHAR_BIT * (i % sizeof word)));
  }
}

}  // namespace

void fillRandom(FileCalls& calls, std::span<std::uint8_t> bytes) {
  const auto size = static_cast<ULONG>(std::min<std::uint64_t>(bytes.size(), ULONG_MAX));
  if (size == bytes.size() && calls.genRandom(bytes.data(), size) >= 0) {
    return;
  }
  fillFromCounter(calls, bytes);
}

}  // namespace byteshift::win32
