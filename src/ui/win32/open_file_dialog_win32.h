#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

namespace byteshift::win32 {

// The open-file dialog with the settings of 通用对话框1. On confirmation the
// working directory is the chosen file's folder; on cancel it is unchanged.
std::optional<std::filesystem::path> runOpenFileDialog(HWND owner);

}  // namespace byteshift::win32
