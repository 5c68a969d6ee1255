#include "text/utf8.h"

#include <cstdint>

namespace byteshift::text {

std::optional<DecodedUtf8> decodeUtf8(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t shortest = 0;
  if (lead < 0x80u) {
    return DecodedUtf8{lead, 1};
  } else if ((lead & 0xE0u) == 0xC0u) {
    length = 2, value = lead & 0x1Fu, shortest = 0x80;
  } else if ((lead & 0xF0u) == 0xE0u) {
    length = 3, value = lead & 0x0Fu, shortest = 0x800;
  } else if ((lead & 0xF8u) == 0xF0u) {
    length = 4, value = lead & 0x07u, shortest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuationByte(text[i])) {
      return std::nullopt;
    }
    value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
  }
  if (value < shortest || !isScalarValue(value)) {
    return std::nullopt;
  }
  return DecodedUtf8{value, length};
}

Utf8Step nextUtf8Step(std::string_view text) {
  if (const std::optional<DecodedUtf8> decoded = decodeUtf8(text)) {
    return {decoded->codePoint, decoded->length};
  }
  return {std::nullopt, 1};
}

EncodedUtf8 encodeUtf8(char32_t code) {
  const auto byte = [](char32_t bits) {
    return static_cast<char>(static_cast<std::uint8_t>(bits));
  };
  if (code < 0x80) {
    return {{byte(code)}, 1};
  }
  if (code < 0x800) {
    return {{byte(0xC0 | (code >> 6)), byte(0x80 | (code & 0x3F))}, 2};
  }
  if (code < 0x10000) {
    return {
        {byte(0xE0 | (code >> 12)), byte(0x80 | ((code >> 6) & 0x3F)), byte(0x80 | (code & 0x3F))},
        3};
  }
  return {{byte(0xF0 | (code >> 18)), byte(0x80 | ((code >> 12) & 0x3F)),
           byte(0x80 | ((code >> 6) & 0x3F)), byte(0x80 | (code & 0x3F))},
          4};
}

}  // namespace byteshift::text
