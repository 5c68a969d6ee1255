#include "ui/win32/open_file_dialog_win32.h"

#include <commdlg.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/control_table.h"
#include "ui/win32/wide_text.h"

namespace byteshift::win32 {
namespace {

// The dialog's filter list: NUL after each element and one more at the end.
std::wstring filterList() {
  std::wstring filter = toWide(kOpenFileDialog.filter);
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter.push_back(L'\0');
  return filter;
}

DWORD dialogFlags() {
  // The overwrite prompt is set as the component sets it, though an open
  // dialog ignores it.
  DWORD flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT;
  flags |= kOpenFileDialog.fileMustExist ? OFN_FILEMUSTEXIST : 0;
  flags |= kOpenFileDialog.pathMustExist ? OFN_PATHMUSTEXIST : 0;
  flags |= kOpenFileDialog.hideReadOnly ? OFN_HIDEREADONLY : 0;
  flags |= kOpenFileDialog.keepWorkingDirectory ? OFN_NOCHANGEDIR : 0;
  return flags;
}

std::wstring workingDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) {
    return {};
  }
  std::wstring folder(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, folder.data());
  folder.resize(length < needed ? length : 0);
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> runOpenFileDialog(HWND owner) {
  const std::wstring filter = filterList();
  std::array<wchar_t, MAX_PATH> file{};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = static_cast<DWORD>(kOpenFileDialog.initialFilterIndex);
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = dialogFlags();

  // Browsing may move the working directory even when the user cancels.
  const std::wstring before = workingDirectory();
  if (GetOpenFileNameW(&dialog) == FALSE) {
    if (!before.empty()) {
      SetCurrentDirectoryW(before.c_str());
    }
    return std::nullopt;
  }
  std::filesystem::path chosen(file.data());
  if (!kOpenFileDialog.keepWorkingDirectory) {
    // Windows does this itself; Wine's dialog is made to agree.
    SetCurrentDirectoryW(chosen.parent_path().c_str());
  }
  return chosen;
}

}  // namespace byteshift::win32
