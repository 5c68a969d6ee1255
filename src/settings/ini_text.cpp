#include "settings/ini_text.h"

namespace byteshift::ini {
namespace {

constexpr bool isLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xfe; }

constexpr bool isTrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7e) || (byte >= 0x80 && byte <= 0xfe);
}

constexpr char foldAsciiCase(char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
}

}  // namespace

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view callerName(std::string_view name) { return trimBlanks(name); }

std::size_t gbkCharLength(std::string_view text, std::size_t at) {
  const bool pair = at + 1 < text.size() && isLeadByte(static_cast<unsigned char>(text[at])) &&
                    isTrailByte(static_cast<unsigned char>(text[at + 1]));
  return pair ? 2 : 1;
}

std::size_t findGbkChar(std::string_view text, char byte) {
  for (std::size_t at = 0; at < text.size(); at += gbkCharLength(text, at)) {
    if (text[at] == byte) {
      return at;
    }
  }
  return std::string_view::npos;
}

std::string_view gbkPrefix(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + gbkCharLength(text, end);
    if (next > limit) {
      break;
    }
    end = next;
  }
  return text.substr(0, end);
}

bool namesMatch(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) {
    return false;
  }
  for (std::size_t at = 0; at < left.size();) {
    const std::size_t length = gbkCharLength(left, at);
    if (length == 2) {
      if (left.substr(at, 2) != right.substr(at, 2)) {
        return false;
      }
    } else if (foldAsciiCase(left[at]) != foldAsciiCase(right[at])) {
      return false;
    }
    at += length;
  }
  return true;
}

std::string_view stripOuterQuotes(std::string_view value) {
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  return quoted ? value.substr(1, value.size() - 2) : value;
}

}  // namespace byteshift::ini
