#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "files/file_layer.h"
#include "files/win32/file_calls_win32.h"
#include "files/win32/file_handle_win32.h"

namespace byteshift::win32 {

// A file open to be read and written where it is, sharing reads only: no
// other program, and no other of our commands, writes it meanwhile.
class Win32InPlace final : public files::FileLayer::InPlace {
 public:
  explicit Win32InPlace(FileHandle opened) : file(std::move(opened)) {}

  FileHandle file;
};

// The rewritable file on a disk at path; nothing while another program has
// it open for writing or holds it against writers.
std::unique_ptr<Win32InPlace> openInPlace(FileCalls& calls, const std::wstring& path);

}  // namespace byteshift::win32
