#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "ui/win32/unique_handle.h"

namespace byteshift::win32::testing {

// How the other program opens the file: its access and what it shares.
enum class HolderAccess { Read, ReadWrite };
enum class HolderShare { None, Read, ReadWrite };

// A second process that holds a file open until released, as an editor or a
// player would.
class HeldFile {
 public:
  // Starts the holder beside this test program and waits until it has the
  // file open; throws when it cannot.
  HeldFile(const std::filesystem::path& path, HolderAccess access, HolderShare share);
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Tells the holder to close the file and exit, and waits until it has.
  void release();

 private:
  UniqueHandle process_;
  UniqueHandle toHolder_;
};

}  // namespace byteshift::win32::testing
