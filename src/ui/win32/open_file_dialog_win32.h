#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

#include "ui/file_dialog_settings.h"

namespace byteshift::win32 {

// The open-file dialog with the given settings. On confirmation the working
// directory is the chosen file's folder (unless the settings keep it); on
// cancel it is unchanged.
std::optional<std::filesystem::path> runOpenFileDialog(HWND owner,
                                                       const FileDialogSettings& settings);

}  // namespace byteshift::win32
