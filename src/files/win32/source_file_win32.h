#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "files/file_layer.h"
#include "files/win32/file_calls_win32.h"
#include "files/win32/file_handle_win32.h"

namespace byteshift::win32 {

// A file on a disk open for reading with only reads shared, so that nobody
// writes it, renames it or deletes it while it is open.
class Win32Source final : public files::FileLayer::Source {
 public:
  Win32Source(FileHandle opened, const BY_HANDLE_FILE_INFORMATION& information);

  std::optional<std::size_t> read(FileCalls& calls, std::span<std::uint8_t> buffer);

  FileHandle file;
  DWORD attributes;
};

struct OpenedSource {
  std::unique_ptr<Win32Source> source;
  // Why nothing could be opened there; ERROR_SUCCESS when something was.
  DWORD openError = ERROR_SUCCESS;
};

OpenedSource openSourceFile(FileCalls& calls, const std::wstring& path);

}  // namespace byteshift::win32
