#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "files/file_layer.h"
#include "files/win32/extended_path_win32.h"
#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// A file a rewrite may replace (or create), with what the new file takes
// over from it.
class Win32Target final : public files::FileLayer::Target {
 public:
  // Its whole path in the "\\?\" form the calls take (extended_path_win32.h).
  std::wstring file;
  // The folder that holds it, in the same form: where its temps go.
  std::wstring folder;
  // Zero times for a file still to be created.
  FILETIME created{};
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;

  // The full path of a file of that name beside it.
  std::wstring beside(const std::wstring& fileName) const { return inFolder(folder, fileName); }
};

// The file at path, if it is a writable file on a disk, or with Create a
// name in an existing folder that holds nothing yet.
std::unique_ptr<Win32Target> openRewriteTarget(FileCalls& calls, const std::filesystem::path& path,
                                               files::MissingFile missing);

}  // namespace byteshift::win32
