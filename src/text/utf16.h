#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/utf8.h"

namespace byteshift::text {

// UTF-16 code units held as char16_t, or as wchar_t where it has 16 bits
// (Windows, whose W functions speak UTF-16). A string or view, not an array,
// so that a literal's closing NUL is never taken as text.
template <typename Units>
concept Utf16Text = std::ranges::contiguous_range<Units> && std::ranges::sized_range<Units> &&
                    !std::is_array_v<std::remove_cvref_t<Units>> &&
                    sizeof(std::ranges::range_value_t<Units>) == 2;

struct DecodedUtf16 {
  char32_t codePoint;
  std::size_t length;  // 1 or 2 units
};

// Strict: the scalar value that starts units, a unit that is no surrogate or
// a high surrogate with the low one after it; nothing for a lone surrogate or
// an empty text.
std::optional<DecodedUtf16> decodeUtf16(std::u16string_view units);

struct EncodedUtf16 {
  std::array<char16_t, 2> units;
  std::size_t length;
};

// The UTF-16 form of a scalar value: one unit, or a surrogate pair past U+FFFF.
EncodedUtf16 encodeUtf16(char32_t codePoint);

namespace detail {

template <Utf16Text Wide>
std::optional<Wide> utf16FromUtf8(std::string_view utf8, bool replace) {
  Wide out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const Utf8Step step = nextUtf8Step(utf8);
    if (!step.codePoint && !replace) {
      return std::nullopt;
    }
    const EncodedUtf16 encoded = encodeUtf16(step.codePoint.value_or(kReplacementCharacter));
    for (std::size_t i = 0; i < encoded.length; ++i) {
      out.push_back(static_cast<std::ranges::range_value_t<Wide>>(encoded.units[i]));
    }
    utf8.remove_prefix(step.length);
  }
  return out;
}

template <typename Narrow, Utf16Text Units>
std::optional<Narrow> utf8FromUtf16(const Units& utf16, bool replace) {
  Narrow out;
  const auto* unit = std::ranges::data(utf16);
  std::size_t left = std::ranges::size(utf16);
  out.reserve(left);
  while (left > 0) {
    const std::size_t seen = left > 1 ? 2 : 1;
    const std::array<char16_t, 2> next{static_cast<char16_t>(unit[0]),
                                       static_cast<char16_t>(seen > 1 ? unit[1] : 0)};
    const std::optional<DecodedUtf16> decoded = decodeUtf16({next.data(), seen});
    if (!decoded && !replace) {
      return std::nullopt;
    }
    const EncodedUtf8 encoded = encodeUtf8(decoded ? decoded->codePoint : kReplacementCharacter);
    const std::string_view bytes = encoded.view();
    out.insert(out.end(), bytes.begin(), bytes.end());
    const std::size_t length = decoded ? decoded->length : 1;
    unit += length;
    left -= length;
  }
  return out;
}

}  // namespace detail

// Strict: nothing for a text that is not well-formed UTF-8, so that a name
// with no counterpart is never turned into another one.
template <Utf16Text Wide = std::u16string>
std::optional<Wide> utf16FromUtf8(std::string_view utf8) {
  return detail::utf16FromUtf8<Wide>(utf8, false);
}

// Lenient: each byte that starts no well-formed sequence becomes one U+FFFD.
template <Utf16Text Wide = std::u16string>
Wide utf16FromUtf8Lenient(std::string_view utf8) {
  return *detail::utf16FromUtf8<Wide>(utf8, true);
}

// Strict: nothing for a text with a lone surrogate.
template <typename Narrow = std::string, Utf16Text Units>
std::optional<Narrow> utf8FromUtf16(const Units& utf16) {
  return detail::utf8FromUtf16<Narrow>(utf16, false);
}

// Lenient: each lone surrogate becomes one U+FFFD. Narrow may be a buffer
// that wipes itself, for a password.
template <typename Narrow = std::string, Utf16Text Units>
Narrow utf8FromUtf16Lenient(const Units& utf16) {
  return *detail::utf8FromUtf16<Narrow>(utf16, true);
}

}  // namespace byteshift::text
