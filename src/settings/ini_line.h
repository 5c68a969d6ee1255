#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace byteshift::ini {

enum class LineKind { Blank, Comment, SectionHeader, Key };

// One line of a settings file, as views into the file's bytes.
struct Line {
  std::string_view text;    // without its line ending
  std::string_view ending;  // CR LF, LF, CR, or nothing on an unterminated last line
  LineKind kind = LineKind::Blank;
  std::string_view name;                  // of a section header or a key, trimmed
  std::optional<std::string_view> value;  // of a key line with "=", trimmed
  std::size_t offset = 0;                 // of text within the file

  std::size_t end() const { return offset + text.size() + ending.size(); }
};

// Splits bytes into lines and tells what each line is.
std::vector<Line> splitLines(std::string_view bytes);

}  // namespace byteshift::ini
