#include "settings/ini_document.h"

#include "settings/ini_text.h"

namespace byteshift::ini {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// A UTF-8 or UTF-16 file holds no GBK text, so it is neither read nor edited.
bool startsWithByteOrderMark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
         bytes.starts_with("\xFE\xFF");
}

std::string_view valueOf(const Line& keyLine) {
  return keyLine.value ? stripOuterQuotes(*keyLine.value) : std::string_view{};
}

std::string keyLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line += value;
  return line;
}

std::string sectionWithKey(std::string_view section, std::string_view key, std::string_view value) {
  std::string block = "[";
  block += section;
  block += ']';
  block += kCrLf;
  block += keyLine(key, value);
  block += kCrLf;
  return block;
}

}  // namespace

IniDocument::IniDocument(std::string_view bytes)
    : bytes_(bytes), byteOrderMark_(startsWithByteOrderMark(bytes)) {
  if (!byteOrderMark_) {
    lines_ = splitLines(bytes);
  }
}

std::string IniDocument::value(std::string_view section, std::string_view key) const {
  section = callerName(section);
  key = callerName(key);
  if (section.empty() || key.empty()) {
    return {};
  }
  const std::optional<std::size_t> header = findSection(section);
  const std::optional<std::size_t> found = header ? findKey(*header, key) : std::nullopt;
  if (!found) {
    return {};
  }
  return std::string(gbkPrefix(valueOf(lines_[*found]), kMaxValueLength));
}

std::optional<std::string> IniDocument::withValue(std::string_view section, std::string_view key,
                                                  std::string_view value) const {
  section = callerName(section);
  key = callerName(key);
  if (byteOrderMark_ || section.empty() || key.empty()) {
    return std::nullopt;
  }
  if (bytes_.empty()) {
    return sectionWithKey(section, key, value);
  }
  const std::optional<std::size_t> header = findSection(section);
  if (!header) {
    return appended(sectionWithKey(section, key, value));
  }
  const std::optional<std::size_t> found = findKey(*header, key);
  if (!found) {
    return insertedAfter(lastKeyLineOrHeader(*header), keyLine(key, value) + std::string(kCrLf));
  }
  if (valueOf(lines_[*found]) == value) {
    return std::nullopt;
  }
  return replacedLine(*found, value);
}

std::optional<std::size_t> IniDocument::findSection(std::string_view section) const {
  for (std::size_t index = 0; index < lines_.size(); ++index) {
    const Line& line = lines_[index];
    if (line.kind == LineKind::SectionHeader && namesMatch(line.name, section)) {
      return index;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> IniDocument::findKey(std::size_t header, std::string_view key) const {
  for (std::size_t index = header + 1; index < lines_.size(); ++index) {
    const Line& line = lines_[index];
    if (line.kind == LineKind::SectionHeader) {
      break;
    }
    if (line.kind == LineKind::Key && namesMatch(line.name, key)) {
      return index;
    }
  }
  return std::nullopt;
}

std::size_t IniDocument::lastKeyLineOrHeader(std::size_t header) const {
  std::size_t last = header;
  for (std::size_t index = header + 1; index < lines_.size(); ++index) {
    if (lines_[index].kind == LineKind::SectionHeader) {
      break;
    }
    if (lines_[index].kind == LineKind::Key) {
      last = index;
    }
  }
  return last;
}

// Keeps the name as the file spells it and the line's own ending; a last line
// without an ending gets one, so the file stays well-formed.
std::string IniDocument::replacedLine(std::size_t index, std::string_view value) const {
  const Line& line = lines_[index];
  std::string bytes(bytes_.substr(0, line.offset));
  bytes += keyLine(line.name, value);
  bytes += line.ending.empty() ? kCrLf : line.ending;
  bytes += bytes_.substr(line.end());
  return bytes;
}

std::string IniDocument::insertedAfter(std::size_t index, std::string_view addition) const {
  const Line& line = lines_[index];
  std::string bytes(bytes_.substr(0, line.end()));
  if (line.ending.empty()) {
    bytes += kCrLf;
  }
  bytes += addition;
  bytes += bytes_.substr(line.end());
  return bytes;
}

std::string IniDocument::appended(std::string_view addition) const {
  return insertedAfter(lines_.size() - 1, addition);
}

}  // namespace byteshift::ini
