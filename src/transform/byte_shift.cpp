#include "transform/byte_shift.h"

#include <cstddef>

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
__attribute__((target("sse2"))) void addToEachByteSse2(std::uint8_t* data, std::size_t size,
                                                       std::uint8_t delta) {
  const __m128i add = _mm_set1_epi8(static_cast<char>(delta));
  std::size_t i = 0;
  for (; i + sizeof(__m128i) <= size; i += sizeof(__m128i)) {
    auto* const block = reinterpret_cast<__m128i*>(data + i);
    _mm_storeu_si128(block, _mm_add_epi8(_mm_loadu_si128(block), add));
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
