#include "files/temp_names.h"

#include <algorithm>

#include "text/utf8.h"

namespace byteshift::files {
namespace {

constexpr std::string_view kMarker = ".byteshift-";
constexpr std::string_view kEnding = ".tmp";
constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";

// At most length bytes of a UTF-8 name, never half a character.
std::string_view cutName(std::string_view name, std::size_t length) {
  if (name.size() <= length) {
    return name;
  }
  while (length > 0 && text::isContinuationByte(name[length])) {
    --length;
  }
  return name.substr(0, length);
}

}  // namespace

std::optional<std::string> tempNamePrefix(std::string_view targetName, std::size_t longest) {
  const std::size_t fixed = 1 + kMarker.size() + kTempRandomLength + kEnding.size();
  if (longest < fixed) {
    return std::nullopt;
  }
  std::string prefix = ".";
  prefix += cutName(targetName, longest - fixed);
  prefix += kMarker;
  return prefix;
}

std::string tempName(std::string_view prefix,
                     std::span<const std::uint8_t, kTempRandomLength> random) {
  std::string name(prefix);
  for (const std::uint8_t byte : random) {
    name += kAlphabet[byte % kAlphabet.size()];
  }
  name += kEnding;
  return name;
}

bool isTempName(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + kTempRandomLength + kEnding.size() &&
         name.starts_with(prefix) && isAnyTempName(name);
}

bool isAnyTempName(std::string_view name) {
  const std::size_t fixed = kMarker.size() + kTempRandomLength + kEnding.size();
  if (name.size() < 1 + fixed || !name.starts_with('.') || !name.ends_with(kEnding) ||
      name.substr(name.size() - fixed, kMarker.size()) != kMarker) {
    return false;
  }
  // Upper case too: earlier versions spelt their names with it, and what they
  // left behind is swept all the same.
  const std::string_view random =
      name.substr(name.size() - kEnding.size() - kTempRandomLength, kTempRandomLength);
  return std::all_of(random.begin(), random.end(), [](char c) {
    return kAlphabet.find(c) != std::string_view::npos || (c >= 'A' && c <= 'Z');
  });
}

}  // namespace byteshift::files
