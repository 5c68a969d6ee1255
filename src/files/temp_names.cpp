#include "files/temp_names.h"

#include <algorithm>

#include "text/utf8.h"

namespace byteshift::files {
namespace {

constexpr std::string_view kMarker = ".byteshift-";
constexpr std::string_view kEnding = ".tmp";
constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kBackupEnding = ".orig";
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::size_t kLongestIndex = 16;

bool isLowerCaseRandom(std::string_view random) {
  return random.size() == kTempRandomLength &&
         std::all_of(random.begin(), random.end(),
                     [](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}

std::string hexOf(std::uint64_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), kHexDigits[value & 0xfu]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

std::optional<std::uint64_t> valueOfHex(std::string_view digits) {
  if (digits.empty() || digits.size() > kLongestIndex || (digits.size() > 1 && digits[0] == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : digits) {
    const std::size_t digit = kHexDigits.find(c);
    if (digit == std::string_view::npos) {
      return std::nullopt;
    }
    value = (value << 4) | digit;
  }
  return value;
}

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

std::optional<std::string> backupName(std::string_view targetName,
                                      std::span<const std::uint8_t, kTempRandomLength> random,
                                      std::uint64_t index, std::size_t longest) {
  std::string name = tempName("." + std::string(targetName) + std::string(kMarker), random);
  name.resize(name.size() - kEnding.size());
  name += '-';
  name += hexOf(index);
  name += kBackupEnding;
  if (targetName.empty() || name.size() > longest) {
    return std::nullopt;
  }
  return name;
}

std::optional<BackupOf> parseBackupName(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kBackupEnding)) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(1, name.size() - 1 - kBackupEnding.size());
  const std::size_t dash = rest.rfind('-');
  if (dash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> index = valueOfHex(rest.substr(dash + 1));
  rest = rest.substr(0, dash);
  if (!index || rest.size() <= kMarker.size() + kTempRandomLength ||
      !isLowerCaseRandom(rest.substr(rest.size() - kTempRandomLength))) {
    return std::nullopt;
  }
  rest.remove_suffix(kTempRandomLength);
  if (!rest.ends_with(kMarker)) {
    return std::nullopt;
  }
  rest.remove_suffix(kMarker.size());
  return BackupOf{std::string(rest), *index};
}

}  // namespace byteshift::files
