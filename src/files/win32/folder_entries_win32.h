#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// The names of the files (not the folders) in folder, in UTF-8; a name with
// no UTF-8 form is left out. An empty folder is the working directory.
// Nothing when the folder cannot be listed to its end.
std::optional<std::vector<std::string>> listFileNames(FileCalls& calls,
                                                      const std::filesystem::path& folder);
// The same, with none for a folder that cannot be listed.
std::vector<std::string> fileNamesIn(FileCalls& calls, const std::filesystem::path& folder);

// Deletes the file unless it is open: a live writer's temp, which shares
// nothing, fails with a sharing violation and stays. Not retried, as a
// clash means someone holds it.
void deleteUnlessOpen(FileCalls& calls, const std::wstring& path);

}  // namespace byteshift::win32
