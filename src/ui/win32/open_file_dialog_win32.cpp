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
  // The command enters the chosen file's folder itself.
  return flags | OFN_NOCHANGEDIR;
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

  // Browsing may move the working directory, Wine's dialog even when the
  // user cancels; it is put back, as the command alone decides where it goes.
  const std::wstring before = workingDirectory();
  const BOOL confirmed = GetOpenFileNameW(&dialog);
  if (!before.empty()) {
    SetCurrentDirectoryW(before.c_str());
  }
  if (confirmed == FALSE) {
    return std::nullopt;
  }
  return std::filesystem::path(file.data());
}

}  // namespace byteshift::win32
