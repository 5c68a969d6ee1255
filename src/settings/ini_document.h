#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_line.h"

namespace byteshift::ini {

// A settings file's bytes, read and edited with the results the Windows
// profile functions give on a code page 936 system. Every text is GBK bytes.
class IniDocument {
 public:
  // bytes must outlive the document; an absent file is the empty text.
  explicit IniDocument(std::string_view bytes);

  // The key's value in the first section of that name, cut to the profile
  // reader's buffer; empty when there is none.
  std::string value(std::string_view section, std::string_view key) const;

  // The file's new bytes with the key set to value, or nothing when the file
  // already holds that value or holds no GBK text to edit.
  std::optional<std::string> withValue(std::string_view section, std::string_view key,
                                       std::string_view value) const;

 private:
  std::optional<std::size_t> findSection(std::string_view section) const;
  // Searches the key lines of the section whose header is lines_[header].
  std::optional<std::size_t> findKey(std::size_t header, std::string_view key) const;
  std::size_t lastKeyLineOrHeader(std::size_t header) const;
  std::string replacedLine(std::size_t index, std::string_view value) const;
  std::string insertedAfter(std::size_t index, std::string_view addition) const;
  std::string appended(std::string_view addition) const;

  std::string_view bytes_;
  bool byteOrderMark_;
  std::vector<Line> lines_;
};

}  // namespace byteshift::ini
