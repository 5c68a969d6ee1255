#include "transform/password_shift.h"

#include <cstddef>
#include <optional>

#include "transform/gbk_codec.h"

namespace byteshift {
namespace {

struct DecodedCodePoint {
  char32_t value;
  std::size_t length;
};

bool isContinuation(unsigned char byte) { return (byte & 0xc0u) == 0x80u; }

// Decodes one well-formed UTF-8 sequence at the start of text.
std::optional<DecodedCodePoint> decodeUtf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80u) {
    return DecodedCodePoint{lead, 1};
  } else if ((lead & 0xe0u) == 0xc0u) {
    length = 2, value = lead & 0x1fu, minimum = 0x80;
  } else if ((lead & 0xf0u) == 0xe0u) {
    length = 3, value = lead & 0x0fu, minimum = 0x800;
  } else if ((lead & 0xf8u) == 0xf0u) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (!isContinuation(next)) {
      return std::nullopt;
    }
    value = (value << 6) | (next & 0x3fu);
  }
  const bool surrogate = value >= 0xd800 && value <= 0xdfff;
  if (value < minimum || value > 0x10ffff || surrogate) {
    return std::nullopt;
  }
  return DecodedCodePoint{value, length};
}

}  // namespace

std::uint64_t passwordShift(std::string_view utf8Password) {
  std::uint64_t total = 0;
  while (!utf8Password.empty()) {
    const auto decoded = decodeUtf8(utf8Password);
    if (!decoded) {
      total += 1;
      utf8Password.remove_prefix(1);
      continue;
    }
    const std::size_t encoded = gbkEncodedLength(decoded->value);
    total += encoded == 0 ? 1 : encoded;
    utf8Password.remove_prefix(decoded->length);
  }
  return total;
}

}  // namespace byteshift
