// Feeds arbitrary bytes to the settings file's reader and writer and checks
// what a user relies on: nothing crashes or reads out of bounds, a stored
// value reads back, other lines keep their bytes, and the file grows by no
// more than the new line and a header.
//
// Input: the file's bytes, then the value to store, then one byte that tells
// the value's length (mod 33). An input too short for that stores an empty value.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "memory_files.h"
#include "settings/gbk_texts.h"
#include "settings/ini_document.h"
#include "settings/ini_line.h"
#include "settings/ini_text.h"
#include "settings/settings_file.h"

namespace byteshift {
namespace {

constexpr std::size_t kLongestFuzzedValue = 32;
const std::filesystem::path kSettingsPath = "\xE9\x85\x8D\xE7\xBD\xAE.ini";  // 配置.ini

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

struct FuzzInput {
  std::string_view file;
  std::string_view value;
};

FuzzInput splitInput(std::string_view data) {
  if (data.empty()) {
    return {};
  }
  const std::size_t wanted = static_cast<unsigned char>(data.back()) % (kLongestFuzzedValue + 1);
  data.remove_suffix(1);
  const std::size_t length = wanted < data.size() ? wanted : data.size();
  return {data.substr(0, data.size() - length), data.substr(data.size() - length)};
}

std::string_view textOf(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool hasByteOrderMark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
         bytes.starts_with("\xFE\xFF");
}

// A value the file can hold as it is: on one line, without blanks at its
// ends (the reader trims them) or an outer pair of quotes (the reader drops it).
bool storable(std::string_view value) {
  return value.find_first_of("\r\n") == std::string_view::npos && ini::trimBlanks(value) == value &&
         ini::stripOuterQuotes(value) == value && value.size() <= ini::kMaxValueLength;
}

// The lines must cover the bytes exactly, in order.
void checkLinesCover(std::string_view bytes) {
  std::size_t at = 0;
  for (const ini::Line& line : ini::splitLines(bytes)) {
    require(line.offset == at, "lines are contiguous");
    require(bytes.substr(line.offset, line.text.size()) == line.text, "line text is a view");
    require(line.text.find_first_of("\r\n") == std::string_view::npos, "no line break in text");
    require(!line.ending.empty() || line.end() == bytes.size(), "only the last line is open");
    at = line.end();
  }
  require(at == bytes.size(), "lines reach the end");
}

// Lines [first, last) of the first notice section's body; empty when the
// file has no such section.
std::pair<std::size_t, std::size_t> noticeSectionBody(const std::vector<ini::Line>& lines) {
  for (std::size_t header = 0; header < lines.size(); ++header) {
    if (lines[header].kind == ini::LineKind::SectionHeader &&
        ini::namesMatch(lines[header].name, kGbkNoticeSection)) {
      std::size_t next = header + 1;
      while (next < lines.size() && lines[next].kind != ini::LineKind::SectionHeader) {
        ++next;
      }
      return {header + 1, next};
    }
  }
  return {0, 0};
}

// Whatever changed lies within one line of before, and that line is the
// notice key's line in the notice section; any other line kept its bytes.
void checkOnlyTheKeyLineChanged(std::string_view before, std::string_view after) {
  std::size_t prefix = 0;
  const std::size_t shorter = before.size() < after.size() ? before.size() : after.size();
  while (prefix < shorter && before[prefix] == after[prefix]) {
    ++prefix;
  }
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::size_t removedEnd = before.size() - suffix;
  if (prefix >= removedEnd) {
    return;  // only an insertion: every byte of before is still there, in order
  }
  const std::vector<ini::Line> lines = ini::splitLines(before);
  const auto [first, last] = noticeSectionBody(lines);
  std::size_t touched = 0;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const ini::Line& line = lines[index];
    if (line.offset < removedEnd && line.end() > prefix) {
      ++touched;
      require(index >= first && index < last, "the changed line is in the notice section");
      require(line.kind == ini::LineKind::Key && ini::namesMatch(line.name, kGbkNoticeKey),
              "the changed line is the notice key's");
    }
  }
  require(touched == 1, "exactly one line changed");
}

// The new key line and a header; one more line ending when the file's last
// line had none, since the write closes it.
std::size_t largestGrowth(std::string_view before, std::string_view value) {
  const std::size_t header = 1 + kGbkNoticeSection.size() + 1 + 2;  // [开启] CR LF
  const std::size_t keyLine = kGbkNoticeKey.size() + 1 + value.size() + 2;
  const bool openLastLine = !before.empty() && before.back() != '\n' && before.back() != '\r';
  return header + keyLine + (openLastLine ? 2 : 0);
}

void fuzzReading(const FuzzInput& input) {
  checkLinesCover(input.file);
  const ini::IniDocument document(input.file);
  // Arbitrary names too: the value half serves as section, the rest as key.
  const std::size_t half = input.value.size() / 2;
  static_cast<void>(document.value(input.value.substr(0, half), input.value.substr(half)));
  static_cast<void>(document.value(kGbkNoticeSection, kGbkNoticeKey));
}

void fuzzWriting(const FuzzInput& input) {
  testing::MemoryFiles files;
  files.files[kSettingsPath] = Bytes(input.file.begin(), input.file.end());
  writeStartupNoticeSetting(files, kSettingsPath, input.value);
  const std::string after(textOf(files.files[kSettingsPath]));
  const bool wrote = files.writes != 0;
  const bool canHold = storable(input.value) && !hasByteOrderMark(input.file);

  if (!wrote) {
    require(after == input.file, "a skipped write leaves the bytes");
    if (canHold) {
      require(readStartupNoticeSetting(files, kSettingsPath) == input.value,
              "nothing is written only when the value is already there");
    }
    return;
  }
  require(!hasByteOrderMark(input.file), "a Unicode file is never edited");
  require(after.size() <= input.file.size() + largestGrowth(input.file, input.value),
          "a write grows the file by at most the new line and a header");
  checkOnlyTheKeyLineChanged(input.file, after);
  checkLinesCover(after);
  if (canHold) {
    require(readStartupNoticeSetting(files, kSettingsPath) == input.value,
            "the written value reads back");
    writeStartupNoticeSetting(files, kSettingsPath, input.value);
    require(files.writes == 1, "storing the same value again writes nothing");
  }
}

}  // namespace
}  // namespace byteshift

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const byteshift::FuzzInput input = byteshift::splitInput(bytes);
  byteshift::fuzzReading(input);
  byteshift::fuzzWriting(input);
  return 0;
}
