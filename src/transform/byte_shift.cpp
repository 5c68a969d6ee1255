#include "transform/byte_shift.h"

namespace byteshift {

void shiftBytes(std::span<std::uint8_t> buffer, ShiftDirection direction, std::uint64_t amount) {
  // Subtracting k modulo 256 is adding 256 - k, so one loop serves both and
  // stays a plain byte-wise add that the compiler vectorises.
  const auto up = static_cast<std::uint8_t>(amount & 0xffu);
  const auto delta =
      direction == ShiftDirection::Encrypt ? up : static_cast<std::uint8_t>(0x100u - up);
  std::uint8_t* const data = buffer.data();
  const std::size_t size = buffer.size();
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<std::uint8_t>(data[i] + delta);
  }
}

}  // namespace byteshift
