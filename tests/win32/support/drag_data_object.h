#pragma once

#include <windows.h>

#include <ole2.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace byteshift::win32::testing {

// What a drag carries, as a drag source hands it over: local files as the
// shell's CF_HDROP, or, with no files, a line of text and nothing else.
// Made with one reference, which the caller releases.
IDataObject* makeDragData(const std::optional<std::vector<std::filesystem::path>>& files);

}  // namespace byteshift::win32::testing
