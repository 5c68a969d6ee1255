#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/file_layer.h"
#include "files/win32/file_calls_win32.h"
#include "files/win32/file_handle_win32.h"

namespace byteshift::win32 {

// The journals' folder is opened to be looked at and held: shared with
// anyone but a renamer or a deleter, so that it is not replaced while one of
// its journals is used.
inline constexpr DWORD kJournalFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
// A journal is read, written, its owner read (READ_CONTROL comes with
// GENERIC_READ) and deleted through its own handle, which shares nothing.
inline constexpr DWORD kJournalAccess = GENERIC_READ | GENERIC_WRITE | DELETE;

// The folder of this user's journals, %LOCALAPPDATA%\byteshift, which only
// this user (and the system's administrators) may write; empty when the
// variable does not name a whole path.
std::filesystem::path userJournalFolder(FileCalls& calls);

// The journals' folder, checked to be a real folder and held open.
struct JournalFolder {
  std::filesystem::path path;
  FileHandle handle;
};

// A journal open with no sharing for the whole life of the handle: no other
// process can open a living command's journal, which tells it from a dead
// one's. It stays on the disk when it goes, unless it was removed.
class Win32Journal final : public files::FileLayer::Journal {
 public:
  Win32Journal(FileCalls& calls, std::shared_ptr<const JournalFolder> folder, std::wstring path,
               FileHandle file)
      : calls_(calls), folder_(std::move(folder)), path_(std::move(path)), file_(std::move(file)) {}

  HANDLE handle() const { return file_.get(); }

  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
  std::optional<std::size_t> writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  bool sync();
  // Deletes it through its own handle, or by name once it is closed where
  // the handle cannot; true only once it is gone.
  bool remove();

 private:
  FileCalls& calls_;
  std::shared_ptr<const JournalFolder> folder_;
  std::wstring path_;
  FileHandle file_;
};

// A new journal of this name in folder, which is made if missing (taking
// the rights of the folder above it); NameTaken when the name is in use.
files::FileLayer::MadeJournal makeJournalFile(FileCalls& calls, const std::filesystem::path& folder,
                                              const std::string& name);

// The names of the files in folder: none if there is no such folder or it
// is not a real one; nothing if it cannot be looked at or listed.
std::optional<std::vector<std::string>> journalFileNames(FileCalls& calls,
                                                         const std::filesystem::path& folder);

// The named journal, if this user's command made it and no living process
// holds it: a regular file (no folder, no link of any kind) with one name,
// owned by this user, in a real folder.
std::unique_ptr<Win32Journal> openJournalFile(FileCalls& calls, const std::filesystem::path& folder,
                                              const std::string& name);

// The named journal open only to be read, sharing everything, if it is a
// regular file.
std::unique_ptr<Win32Journal> peekJournalFile(FileCalls& calls, const std::filesystem::path& folder,
                                              const std::string& name);

}  // namespace byteshift::win32
