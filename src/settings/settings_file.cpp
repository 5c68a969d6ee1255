#include "settings/settings_file.h"

#include <optional>
#include <span>

#include "settings/gbk_texts.h"
#include "settings/ini_document.h"

namespace byteshift {
namespace {

// The profile reader's caller drops leading characters 1 to 32 of the path.
std::filesystem::path withoutLeadingControls(const std::filesystem::path& path) {
  const std::filesystem::path::string_type& text = path.native();
  std::size_t start = 0;
  while (start < text.size() && text[start] >= 1 && text[start] <= 32) {
    ++start;
  }
  return text.substr(start);
}

std::string_view textOf(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string readStartupNoticeSetting(FileServices& files, const std::filesystem::path& path) {
  const std::filesystem::path file = withoutLeadingControls(path);
  if (file.empty()) {
    return {};
  }
  const ReadResult read = files.readWholeFile(file);
  if (read.status != ReadStatus::Complete) {
    return {};
  }
  return ini::IniDocument(textOf(read.bytes)).value(kGbkNoticeSection, kGbkNoticeKey);
}

void writeStartupNoticeSetting(FileServices& files, const std::filesystem::path& path,
                               std::string_view value) {
  if (path.empty()) {
    return;
  }
  // Editing a file we could not read whole would lose the rest of it.
  const ReadResult read = files.readWholeFile(path);
  if (read.status == ReadStatus::Failed) {
    return;
  }
  const std::optional<std::string> updated =
      ini::IniDocument(textOf(read.bytes)).withValue(kGbkNoticeSection, kGbkNoticeKey, value);
  if (updated) {
    files.writeWholeFile(path, bytesOf(*updated));
  }
}

bool startupNoticeEnabled(std::string_view setting) { return setting == kGbkYes; }

}  // namespace byteshift
