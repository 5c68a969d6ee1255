#pragma once

#include <QStringList>
#include <filesystem>
#include <optional>
#include <span>

#include "ui/file_dialog_settings.h"

namespace byteshift {

// The open-file dialog with the given settings. On confirmation the working
// directory becomes the chosen file's folder (unless the settings keep it)
// and the file's absolute path is returned; on cancel nothing changes.
std::optional<std::filesystem::path> runOpenFileDialog(const FileDialogSettings& settings);

// The filters as Qt name filters, "description (pattern)".
// Qt only reads a pattern in ASCII brackets at the end, and some of our
// descriptions end in full-width ones.
QStringList qtNameFilters(std::span<const FileFilter> filters);

}  // namespace byteshift
