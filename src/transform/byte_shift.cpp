#include "transform/byte_shift.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// A baseline 32-bit x86 build must start on CPUs without SSE2, so there the
// vector loop is compiled for SSE2 alone and picked once the CPU is known.
#if defined(__GNUC__) && defined(__i386__) && !defined(__SSE2__)
#define BYTESHIFT_PICK_SSE2_AT_RUN_TIME 1
#include <emmintrin.h>
#else
#define BYTESHIFT_PICK_SSE2_AT_RUN_TIME 0
#endif

namespace byteshift {
namespace {

// A plain byte-wise add, which the compiler vectorises wherever the
// baseline has vector instructions.
void addToEachByte(std::uint8_t* data, std::size_t size, std::uint8_t delta) {
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<std::uint8_t>(data[i] + delta);
  }
}

#if BYTESHIFT_PICK_SSE2_AT_RUN_TIME
// Four aligned blocks a round keep the loads and stores in flight; the
// unaligned head and the tail go byte by byte.
__attribute__((target("sse2"))) void addToEachByteSse2(std::uint8_t* data, std::size_t size,
                                                       std::uint8_t delta) {
  constexpr std::size_t kBlock = sizeof(__m128i);
  const std::size_t head =
      std::min(size, (kBlock - reinterpret_cast<std::uintptr_t>(data) % kBlock) % kBlock);
  addToEachByte(data, head, delta);
  const __m128i add = _mm_set1_epi8(static_cast<char>(delta));
  std::size_t i = head;
  for (; i + 4 * kBlock <= size; i += 4 * kBlock) {
    auto* const block = reinterpret_cast<__m128i*>(data + i);
    const __m128i a = _mm_add_epi8(_mm_load_si128(block), add);
    const __m128i b = _mm_add_epi8(_mm_load_si128(block + 1), add);
    const __m128i c = _mm_add_epi8(_mm_load_si128(block + 2), add);
    const __m128i d = _mm_add_epi8(_mm_load_si128(block + 3), add);
    _mm_store_si128(block, a);
    _mm_store_si128(block + 1, b);
    _mm_store_si128(block + 2, c);
    _mm_store_si128(block + 3, d);
  }
  for (; i + kBlock <= size; i += kBlock) {
    auto* const block = reinterpret_cast<__m128i*>(data + i);
    _mm_store_si128(block, _mm_add_epi8(_mm_load_si128(block), add));
  }
  addToEachByte(data + i, size - i, delta);
}

bool cpuHasSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2") != 0;
}
#endif

}  // namespace

void shiftBytes(std::span<std::uint8_t> buffer, ShiftDirection direction, std::uint64_t amount) {
  // Subtracting k modulo 256 is adding 256 - k, so one loop serves both.
  const auto up = static_cast<std::uint8_t>(amount & 0xffu);
  const auto delta =
      direction == ShiftDirection::Encrypt ? up : static_cast<std::uint8_t>(0x100u - up);
#if BYTESHIFT_PICK_SSE2_AT_RUN_TIME
  static const bool sse2 = cpuHasSse2();
  if (sse2) {
    addToEachByteSse2(buffer.data(), buffer.size(), delta);
    return;
  }
#endif
  addToEachByte(buffer.data(), buffer.size(), delta);
}

}  // namespace byteshift
