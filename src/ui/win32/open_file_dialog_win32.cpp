#include "ui/win32/open_file_dialog_win32.h"

#include <commdlg.h>

#include <span>
#include <string>

#include "ui/win32/wide_text.h"

namespace byteshift::win32 {
namespace {

// The dialog's filter list: NUL after each element and one more at the end.
std::wstring filterList(std::span<const FileFilter> filters) {
  std::wstring list;
  for (const FileFilter& filter : filters) {
    list += toWide(filter.description);
    list.push_back(L'\0');
    list += toWide(filter.pattern);
    list.push_back(L'\0');
  }
  list.push_back(L'\0');
  return list;
}

DWORD dialogFlags(const FileDialogSettings& settings) {
  // The overwrite prompt is set as the component sets it, though an open
  // dialog ignores it.
  DWORD flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT;
  flags |= settings.fileMustExist ? OFN_FILEMUSTEXIST : 0;
  flags |= settings.pathMustExist ? OFN_PATHMUSTEXIST : 0;
  flags |= settings.hideReadOnly ? OFN_HIDEREADONLY : 0;
  flags |= settings.keepWorkingDirectory ? OFN_NOCHANGEDIR : 0;
  return flags;
}

constexpr std::size_t kLongestChosenPath = 32767;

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

std::optional<std::filesystem::path> runOpenFileDialog(HWND owner,
                                                       const FileDialogSettings& settings) {
  const std::wstring filter = filterList(settings.filters);
  // Room for the longest path Windows has, and its zero: past MAX_PATH the
  // dialog gives what it gives, and the file layer takes it.
  std::wstring file(kLongestChosenPath + 1, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = static_cast<DWORD>(settings.initialFilterIndex);
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = dialogFlags(settings);

  // Browsing may move the working directory even when the user cancels.
  const std::wstring before = workingDirectory();
  if (GetOpenFileNameW(&dialog) == FALSE) {
    if (!before.empty()) {
      SetCurrentDirectoryW(before.c_str());
    }
    return std::nullopt;
  }
  std::filesystem::path chosen(file.data());
  if (!settings.keepWorkingDirectory) {
    // Windows does this itself; Wine's dialog is made to agree.
    SetCurrentDirectoryW(chosen.parent_path().c_str());
  }
  return chosen;
}

}  // namespace byteshift::win32
