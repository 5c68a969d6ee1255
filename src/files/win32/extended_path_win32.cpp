#include "files/win32/extended_path_win32.h"

namespace byteshift::win32 {
namespace {

constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kExtendedShare = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";
constexpr std::wstring_view kShare = L"\\\\";

bool isDrivePath(std::wstring_view path) {
  return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

// GetFullPathNameW into a buffer grown to what it asks for: the working
// directory it reads may change between two calls.
std::optional<std::wstring> fullPath(FileCalls& calls, const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        calls.getFullPath(path.c_str(), static_cast<DWORD>(full.size()), full.data());
    if (length == 0) {
      return std::nullopt;
    }
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    if (length <= full.size() || length > kLongestExtendedPath + 1) {
      return std::nullopt;  // no call would take it
    }
    full.resize(length);
  }
}

std::optional<std::wstring> prefixed(std::wstring full) {
  if (full.starts_with(kExtended) || full.starts_with(kDevice)) {
    // A working directory entered in this form resolves into it.
  } else if (full.starts_with(kShare)) {
    full.replace(0, kShare.size(), kExtendedShare);
  } else if (isDrivePath(full)) {
    full.insert(0, kExtended);
  } else {
    return std::nullopt;
  }
  return full.size() <= kLongestExtendedPath ? std::optional(std::move(full)) : std::nullopt;
}

}  // namespace

std::optional<std::wstring> extendedPath(FileCalls& calls, std::wstring_view path) {
  if (path.empty() || path.find(L'\0') != std::wstring_view::npos) {
    return std::nullopt;
  }
  // Windows takes such a path as written, and so does this.
  if (path.starts_with(kExtended) || path.starts_with(kDevice)) {
    return path.size() <= kLongestExtendedPath ? std::optional<std::wstring>(path) : std::nullopt;
  }
  std::optional<std::wstring> full = fullPath(calls, std::wstring(path));
  return full ? prefixed(std::move(*full)) : std::nullopt;
}

std::wstring withoutExtendedPrefix(std::wstring_view path) {
  if (path.starts_with(kExtendedShare)) {
    return std::wstring(kShare) + std::wstring(path.substr(kExtendedShare.size()));
  }
  if (path.starts_with(kExtended)) {
    return std::wstring(path.substr(kExtended.size()));
  }
  return std::wstring(path);
}

std::wstring folderOf(std::wstring_view path) {
  const std::size_t separator = path.rfind(L'\\');
  if (separator == std::wstring_view::npos) {
    return {};
  }
  std::wstring folder(path.substr(0, separator));
  // "C:" alone would name the drive's working directory, not its root.
  if (folder.ends_with(L':')) {
    folder.push_back(L'\\');
  }
  return folder;
}

std::wstring inFolder(std::wstring_view folder, std::wstring_view name) {
  std::wstring path(folder);
  if (!path.empty() && !path.ends_with(L'\\')) {
    path.push_back(L'\\');
  }
  return path + std::wstring(name);
}

}  // namespace byteshift::win32
