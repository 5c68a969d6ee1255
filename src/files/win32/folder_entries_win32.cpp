#include "files/win32/folder_entries_win32.h"

#include <windows.h>

#include <optional>
#include <utility>

#include "files/win32/file_identity_win32.h"
#include "text/utf16.h"

namespace byteshift::win32 {
namespace {

// A folder search, ended through the call table when it goes.
class Search {
 public:
  Search(FileCalls& calls, const std::wstring& pattern, WIN32_FIND_DATAW& found)
      : calls_(calls), handle_(calls.findFirstFile(pattern.c_str(), &found)) {}
  ~Search() {
    if (valid()) {
      calls_.findClose(handle_);
    }
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool next(WIN32_FIND_DATAW& found) { return calls_.findNextFile(handle_, &found) != FALSE; }

 private:
  FileCalls& calls_;
  HANDLE handle_;
};

}  // namespace

std::vector<std::string> fileNamesIn(FileCalls& calls, const std::filesystem::path& folder) {
  WIN32_FIND_DATAW found{};
  Search search(calls, (folder / L"*").wstring(), found);
  std::vector<std::string> names;
  if (!search.valid()) {
    return names;
  }
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    if (std::optional<std::string> name = text::utf8FromUtf16(std::wstring_view(found.cFileName))) {
      names.push_back(std::move(*name));
    }
  } while (search.next(found));
  return names;
}

void deleteUnlessOpen(FileCalls& calls, const std::wstring& path) {
  static_cast<void>(calls.deleteFile(path.c_str()));
}

std::unique_ptr<Win32Source> openStaleBackup(FileCalls& calls, const std::wstring& path) {
  FileHandle file(calls, calls.createFile(path.c_str(), GENERIC_READ | DELETE, 0, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL));
  if (!file.valid()) {
    return nullptr;
  }
  const std::optional<BY_HANDLE_FILE_INFORMATION> information =
      diskFileInformation(calls, file.get());
  if (!information) {
    return nullptr;
  }
  return std::make_unique<Win32Source>(std::move(file), *information);
}

bool removeBackup(FileCalls& calls, Win32Source& backup) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return calls.setFileInformation(backup.file.get(), FileDispositionInfo, &disposition,
                                  sizeof disposition) != FALSE &&
         backup.file.close();
}

}  // namespace byteshift::win32
