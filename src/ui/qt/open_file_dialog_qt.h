#pragma once

#include <QStringList>
#include <filesystem>
#include <optional>
#include <string_view>

namespace byteshift {

// The open-file dialog 通用对话框1. On confirmation the working directory
// becomes the chosen file's folder and its absolute path is returned; on
// cancel nothing changes.
std::optional<std::filesystem::path> runOpenFileDialog();

// "description|pattern|" pairs as Qt name filters, "description (pattern)".
// Qt only reads a pattern in ASCII brackets at the end, and some of our
// descriptions end in full-width ones.
QStringList qtNameFilters(std::string_view filter);

}  // namespace byteshift
