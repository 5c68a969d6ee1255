#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "files/win32/unique_handle.h"

namespace byteshift::win32::testing {

// How the other program opens the file: its access and what it shares.
enum class HolderAccess { Read, ReadWrite };
enum class HolderShare { None, Read, ReadWrite };
// What it does once the file is open: nothing, write over the first bytes
// and keep it open, or write and close it (a save in place).
enum class HolderEdit { None, KeepOpen, Save };

// What an editing holder writes over the start of the file.
inline constexpr std::string_view kHolderEdit = "edited elsewhere";

// A second process that holds a file open until released, as an editor or a
// player would.
class HeldFile {
 public:
  // Starts the holder beside this test program and waits until it has the
  // file open (and edited), or has failed to; throws when it cannot start.
  HeldFile(const std::filesystem::path& path, HolderAccess access, HolderShare share,
           HolderEdit edit = HolderEdit::None);
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Tells the holder to close the file and exit, and waits until it has.
  void release();

  // Whether the holder got the file open, and edited it if asked to.
  bool held() const { return held_; }

 private:
  UniqueHandle process_;
  UniqueHandle toHolder_;
  bool held_ = false;
};

}  // namespace byteshift::win32::testing
