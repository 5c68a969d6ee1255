#include "files/win32/utf8_names_win32.h"

#include <cstdint>

namespace byteshift::win32 {
namespace {

constexpr char32_t kLargestCodePoint = 0x10ffff;

bool isHighSurrogate(char32_t unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

void appendUtf8(std::string& out, char32_t code) {
  const auto byte = [](char32_t bits) {
    return static_cast<char>(static_cast<std::uint8_t>(bits));
  };
  if (code < 0x80) {
    out += byte(code);
  } else if (code < 0x800) {
    out += byte(0xc0 | (code >> 6));
    out += byte(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += byte(0xe0 | (code >> 12));
    out += byte(0x80 | ((code >> 6) & 0x3f));
    out += byte(0x80 | (code & 0x3f));
  } else {
    out += byte(0xf0 | (code >> 18));
    out += byte(0x80 | ((code >> 12) & 0x3f));
    out += byte(0x80 | ((code >> 6) & 0x3f));
    out += byte(0x80 | (code & 0x3f));
  }
}

void appendUtf16(std::wstring& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<wchar_t>(code);
    return;
  }
  code -= 0x10000;
  out += static_cast<wchar_t>(0xd800 + (code >> 10));
  out += static_cast<wchar_t>(0xdc00 + (code & 0x3ff));
}

// The code point that starts at utf8[at], or nothing for a broken, overlong
// or surrogate sequence; at moves past it.
std::optional<char32_t> nextCodePoint(std::string_view utf8, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(utf8[at]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if ((lead & 0xe0) == 0xc0) {
    length = 2;
    code = lead & 0x1fu;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    code = lead & 0x0fu;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  if (utf8.size() - at < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(utf8[at + i]);
    if ((next & 0xc0) != 0x80) {
      return std::nullopt;
    }
    code = (code << 6) | (next & 0x3fu);
  }
  constexpr char32_t kShortestOf[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortestOf[length] || code > kLargestCodePoint || isHighSurrogate(code) ||
      isLowSurrogate(code)) {
    return std::nullopt;
  }
  at += length;
  return code;
}

}  // namespace

std::optional<std::string> utf8FromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t at = 0; at < wide.size(); ++at) {
    char32_t code = static_cast<char16_t>(wide[at]);
    if (isHighSurrogate(code) && at + 1 < wide.size() &&
        isLowSurrogate(static_cast<char16_t>(wide[at + 1]))) {
      code = 0x10000 + ((code - 0xd800) << 10) + (static_cast<char16_t>(wide[++at]) - 0xdc00);
    } else if (isHighSurrogate(code) || isLowSurrogate(code)) {
      return std::nullopt;
    }
    appendUtf8(out, code);
  }
  return out;
}

std::optional<std::wstring> wideFromUtf8(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<char32_t> code = nextCodePoint(utf8, at);
    if (!code) {
      return std::nullopt;
    }
    appendUtf16(out, *code);
  }
  return out;
}

}  // namespace byteshift::win32
