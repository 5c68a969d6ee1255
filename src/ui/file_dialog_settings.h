#pragma once

#include <span>
#include <string_view>

namespace byteshift {

// One entry of the open-file dialog's filter list, in UTF-8.
struct FileFilter {
  std::string_view description;
  std::string_view pattern;  // a wildcard such as "*.txt"
};

// How the open-file dialog is set up. The texts it views outlive the dialog.
// The dialog never moves the working directory: the command that asked for
// the file enters its folder (runFileCommand).
struct FileDialogSettings {
  std::span<const FileFilter> filters;
  int initialFilterIndex;  // 1-based, as the dialog counts
  bool fileMustExist;
  bool pathMustExist;
  bool hideReadOnly;
};

}  // namespace byteshift
