#include "scratch_tree.h"

#include <windows.h>

#include <functional>
#include <stdexcept>

namespace byteshift::win32::testing {
namespace {

int scratchCount = 0;

bool isDots(const wchar_t* name) {
  return std::wstring_view(name) == L"." || std::wstring_view(name) == L"..";
}

// Calls visit for each entry of folder (not "." or ".."), with its full path.
void forEachEntry(const std::wstring& folder,
                  const std::function<void(const std::wstring&, const WIN32_FIND_DATAW&)>& visit) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((extendedPath(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    if (!isDots(found.cFileName)) {
      visit(folder + L"\\" + found.cFileName, found);
    }
  } while (FindNextFileW(search, &found) != FALSE);
  FindClose(search);
}

bool isFolder(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void collect(const std::wstring& folder, const std::wstring& prefix, std::set<std::wstring>& into) {
  forEachEntry(folder, [&](const std::wstring& full, const WIN32_FIND_DATAW& found) {
    const std::wstring relative = prefix + found.cFileName;
    if (isFolder(found)) {
      into.insert(relative + L"\\");
      collect(full, relative + L"\\", into);
    } else {
      into.insert(relative);
    }
  });
}

void removeBelow(const std::wstring& folder) {
  forEachEntry(folder, [](const std::wstring& full, const WIN32_FIND_DATAW& found) {
    const std::wstring extended = extendedPath(full);
    SetFileAttributesW(extended.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (isFolder(found)) {
      removeBelow(full);
      RemoveDirectoryW(extended.c_str());
    } else {
      DeleteFileW(extended.c_str());
    }
  });
}

}  // namespace

std::wstring extendedPath(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  if (text.starts_with(L"\\\\?\\")) {
    return text;
  }
  while (text.size() > 3 && text.ends_with(L'\\')) {
    text.pop_back();
  }
  return L"\\\\?\\" + text;
}

void makeFolders(const std::filesystem::path& path) {
  std::filesystem::path made;
  for (const std::filesystem::path& part : path) {
    made /= part;
    if (!made.has_relative_path()) {
      continue;  // the drive's root
    }
    const std::wstring extended = extendedPath(made);
    if (CreateDirectoryW(extended.c_str(), nullptr) == FALSE &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error("cannot create a test folder");
    }
  }
}

ScratchTree::ScratchTree(const std::filesystem::path& root) {
  const std::wstring name = L"byteshift-failure-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount64()) + L"-" +
                            std::to_wstring(++scratchCount);
  path_ = root / name;
  makeFolders(path_);
}

ScratchTree::~ScratchTree() {
  removeBelow(path_.wstring());
  RemoveDirectoryW(extendedPath(path_).c_str());
}

std::set<std::wstring> ScratchTree::entries() const {
  std::set<std::wstring> found;
  collect(path_.wstring(), L"", found);
  return found;
}

}  // namespace byteshift::win32::testing
