#include <gtest/gtest.h>

#include "files/bytes.h"
#include "transform/byte_shift.h"

namespace byteshift {
namespace {

// The vector loop picked at run time works in 16-byte blocks plus a scalar
// tail; every length around a block edge, at every misalignment, must give
// the byte-wise result.
TEST(ShiftBytesVectorPath, MatchesByteWiseAddAtEveryLengthAndAlignment) {
  constexpr std::size_t kMaxOffset = 16;
  constexpr std::size_t kMaxLength = 70;
  Bytes pattern(kMaxOffset + kMaxLength + 1);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    pattern[i] = static_cast<std::uint8_t>(i * 37u + 11u);
  }
  for (std::size_t offset = 0; offset < kMaxOffset; ++offset) {
    for (std::size_t length = 0; length <= kMaxLength; ++length) {
      Bytes buffer = pattern;
      shiftBytes(std::span(buffer).subspan(offset, length), ShiftDirection::Decrypt, 3);
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        const bool inside = i >= offset && i < offset + length;
        const auto expected = static_cast<std::uint8_t>(pattern[i] - (inside ? 3 : 0));
        ASSERT_EQ(buffer[i], expected)
            << "offset " << offset << " length " << length << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace byteshift
