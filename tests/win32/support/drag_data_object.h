#pragma once

#include <windows.h>

#include <ole2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace byteshift::win32::testing {

// What a drag carries, as a drag source hands it over: each format that is
// set, and no other.
struct DragContents {
  std::optional<std::vector<std::filesystem::path>> files{};  // CF_HDROP
  std::optional<std::wstring> text{};                         // CF_UNICODETEXT
  std::optional<std::wstring> url{};                          // UniformResourceLocatorW
  std::optional<std::string> ansiUrl{};                       // UniformResourceLocator
  std::optional<std::string> uriList{};                       // text/uri-list, as sent
  std::optional<std::wstring> mozillaUrls{};  // text/x-moz-url: each URL, then its title
  std::optional<UINT> shellItems{};           // a Shell IDList Array of this many items
  std::optional<UINT> shellItemsClaimed{};    // a count at its head other than that
  std::optional<UINT> virtualFiles{};         // FileGroupDescriptorW of this many files
};

// Made with one reference, which the caller releases.
IDataObject* makeDragData(const DragContents& contents);

// Local files as the shell's CF_HDROP or, with no files, a line of text and
// nothing else.
IDataObject* makeDragData(const std::optional<std::vector<std::filesystem::path>>& files);

}  // namespace byteshift::win32::testing
