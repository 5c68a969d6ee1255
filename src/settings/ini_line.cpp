#include "settings/ini_line.h"

#include <algorithm>

#include "settings/ini_text.h"

namespace byteshift::ini {
namespace {

std::string_view endingAt(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) {
    return {};
  }
  const bool crLf = bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n';
  return bytes.substr(at, crLf ? 2 : 1);
}

// A header needs its closing bracket; whatever follows the bracket is ignored.
bool readSectionHeader(std::string_view trimmed, Line& line) {
  if (trimmed.empty() || trimmed.front() != '[') {
    return false;
  }
  const std::string_view inside = trimmed.substr(1);
  const std::size_t close = findGbkChar(inside, ']');
  if (close == std::string_view::npos) {
    return false;
  }
  line.kind = LineKind::SectionHeader;
  line.name = trimBlanks(inside.substr(0, close));
  return true;
}

// Any other line is a key line, with or without "=".
void readKeyLine(std::string_view trimmed, Line& line) {
  line.kind = LineKind::Key;
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) {
    line.name = trimmed;
    return;
  }
  line.name = trimBlanks(trimmed.substr(0, equals));
  line.value = trimBlanks(trimmed.substr(equals + 1));
}

void classify(Line& line) {
  const std::string_view trimmed = trimBlanks(line.text);
  if (trimmed.empty()) {
    line.kind = LineKind::Blank;
  } else if (trimmed.front() == ';') {
    line.kind = LineKind::Comment;
  } else if (!readSectionHeader(trimmed, line)) {
    readKeyLine(trimmed, line);
  }
}

}  // namespace

std::vector<Line> splitLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t textEnd = std::min(bytes.find_first_of("\r\n", at), bytes.size());
    Line line;
    line.offset = at;
    line.text = bytes.substr(at, textEnd - at);
    line.ending = endingAt(bytes, textEnd);
    classify(line);
    at = line.end();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace byteshift::ini
