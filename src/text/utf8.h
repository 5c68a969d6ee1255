#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace byteshift::text {

// The one reading of UTF-8 in the program. A well-formed sequence is the
// shortest form of a Unicode scalar value: no overlong form, no surrogate
// (U+D800..U+DFFF), nothing past U+10FFFF.

// What a lenient conversion puts in place of what has no form.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// A code point that UTF-8 and UTF-16 can both hold.
constexpr bool isScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// 10xxxxxx: a byte that only continues a sequence, so text is never cut
// before one.
constexpr bool isContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

struct DecodedUtf8 {
  char32_t codePoint;
  std::size_t length;  // 1 to 4 bytes
};

// Strict: the well-formed sequence that starts text, or nothing (an empty
// text, a byte that leads no sequence, a sequence cut short or broken, an
// overlong form, a surrogate, a value past U+10FFFF).
std::optional<DecodedUtf8> decodeUtf8(std::string_view text);

struct Utf8Step {
  std::optional<char32_t> codePoint;  // none for a byte that starts no character
  std::size_t length;                 // bytes; 1 when there is no code point
};

// Lenient: one step through a text that is not empty. A byte that starts no
// well-formed sequence is a step of its own, so every invalid byte counts
// once, wherever it stands.
Utf8Step nextUtf8Step(std::string_view text);

struct EncodedUtf8 {
  std::array<char, 4> bytes;
  std::size_t length;

  std::string_view view() const { return {bytes.data(), length}; }
};

// The UTF-8 form of a scalar value.
EncodedUtf8 encodeUtf8(char32_t codePoint);

}  // namespace byteshift::text
