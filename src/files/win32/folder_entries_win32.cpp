#include "files/win32/folder_entries_win32.h"

#include <windows.h>

#include <optional>
#include <string_view>
#include <utility>

#include "files/win32/extended_path_win32.h"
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

EntryKind kindOfAttributes(DWORD attributes) {
  if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return EntryKind::Other;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::RegularFile;
}

bool isDotOrDotDot(std::wstring_view name) { return name == L"." || name == L".."; }

}  // namespace

std::optional<std::vector<std::string>> listFileNames(FileCalls& calls,
                                                      const std::filesystem::path& folder) {
  WIN32_FIND_DATAW found{};
  Search search(calls, inFolder(folder.wstring(), L"*"), found);
  if (!search.valid()) {
    return std::nullopt;  // even an empty folder lists "." and ".."
  }
  std::vector<std::string> names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    if (std::optional<std::string> name = text::utf8FromUtf16(std::wstring_view(found.cFileName))) {
      names.push_back(std::move(*name));
    }
  } while (search.next(found));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    return std::nullopt;
  }
  return names;
}

std::optional<std::vector<FolderEntry>> listFolderEntries(FileCalls& calls,
                                                          const std::filesystem::path& folder) {
  // A search through a junction would list what it points to.
  const std::optional<std::wstring> extended = extendedPath(calls, folder.wstring());
  if (!extended || entryKindOf(calls, folder) != EntryKind::Folder) {
    return std::nullopt;
  }
  WIN32_FIND_DATAW found{};
  Search search(calls, inFolder(*extended, L"*"), found);
  if (!search.valid()) {
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  do {
    const std::wstring_view name(found.cFileName);
    if (!isDotOrDotDot(name)) {
      entries.push_back({folder / name, kindOfAttributes(found.dwFileAttributes)});
    }
  } while (search.next(found));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    return std::nullopt;
  }
  return entries;
}

EntryKind entryKindOf(FileCalls& calls, const std::filesystem::path& path) {
  const std::optional<std::wstring> extended = extendedPath(calls, path.wstring());
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!extended || calls.getFileAttributes(extended->c_str(), &data) == FALSE) {
    return EntryKind::Other;
  }
  return kindOfAttributes(data.dwFileAttributes);
}

std::vector<std::string> fileNamesIn(FileCalls& calls, const std::filesystem::path& folder) {
  return listFileNames(calls, folder).value_or(std::vector<std::string>{});
}

void deleteUnlessOpen(FileCalls& calls, const std::wstring& path) {
  static_cast<void>(calls.deleteFile(path.c_str()));
}

}  // namespace byteshift::win32
