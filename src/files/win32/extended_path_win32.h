#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// The longest path the Windows calls take in the "\\?\" form, the prefix
// counted and the terminating zero not.
inline constexpr std::size_t kLongestExtendedPath = 32767;

// The longest name of one file or folder, in UTF-16 units: NTFS, exFAT and
// FAT's long names alike.
inline constexpr std::size_t kLongestComponent = 255;

// The absolute "\\?\" form of path ("\\?\UNC\server\share\..." for
// "\\server\share\..."), which the Windows calls take up to
// kLongestExtendedPath characters where the plain form stops at MAX_PATH.
// Made with GetFullPathNameW, so that it names what the plain path names:
// relative to the working directory, "." and ".." resolved, "/" read as "\",
// trailing dots and spaces dropped. A path already in that form (or a device
// path, "\\.\") is taken as it is. Nothing for an empty path or one too long.
std::optional<std::wstring> extendedPath(FileCalls& calls, std::wstring_view path);

// The path without its "\\?\" ("\\?\UNC\" back to "\\"): the form that goes
// back to the user and the core.
std::wstring withoutExtendedPrefix(std::wstring_view path);

// The folder part of a whole path, "\\?\C:\" for a file at a drive's root.
std::wstring folderOf(std::wstring_view path);

// name in folder, with one separator between them.
std::wstring inFolder(std::wstring_view folder, std::wstring_view name);

}  // namespace byteshift::win32
