#include "text/utf16.h"

namespace byteshift::text {
namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<DecodedUtf16> decodeUtf16(std::u16string_view units) {
  if (units.empty()) {
    return std::nullopt;
  }
  const char32_t first = units[0];
  if (isHighSurrogate(first) && units.size() > 1 && isLowSurrogate(units[1])) {
    return DecodedUtf16{0x10000 + ((first - 0xD800) << 10) + (units[1] - 0xDC00u), 2};
  }
  if (isHighSurrogate(first) || isLowSurrogate(first)) {
    return std::nullopt;
  }
  return DecodedUtf16{first, 1};
}

EncodedUtf16 encodeUtf16(char32_t code) {
  if (code < 0x10000) {
    return {{static_cast<char16_t>(code)}, 1};
  }
  const char32_t offset = code - 0x10000;
  return {{static_cast<char16_t>(0xD800 + (offset >> 10)),
           static_cast<char16_t>(0xDC00 + (offset & 0x3FF))},
          2};
}

}  // namespace byteshift::text
