#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/file_services.h"
#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

// The names of the files (not the folders) in folder, in UTF-8; a name with
// no UTF-8 form is left out. An empty folder is the working directory.
// Nothing when the folder cannot be listed to its end.
std::optional<std::vector<std::string>> listFileNames(FileCalls& calls,
                                                      const std::filesystem::path& folder);
// The same, with none for a folder that cannot be listed.
std::vector<std::string> fileNamesIn(FileCalls& calls, const std::filesystem::path& folder);

// Every entry of the folder but "." and "..", judged by its attributes
// alone: a reparse point (a symbolic link, a junction, a mount point) is
// Other, so that none is ever followed. A folder that is itself a reparse
// point is not listed. Nothing when it cannot be listed to its end.
std::optional<std::vector<FolderEntry>> listFolderEntries(FileCalls& calls,
                                                          const std::filesystem::path& folder);

// What the attributes at path say it is, a reparse point not followed;
// Other when nothing is there.
EntryKind entryKindOf(FileCalls& calls, const std::filesystem::path& path);

// Deletes the file unless it is open: a live writer's temp, which shares
// nothing, fails with a sharing violation and stays. Not retried, as a
// clash means someone holds it.
void deleteUnlessOpen(FileCalls& calls, const std::wstring& path);

}  // namespace byteshift::win32
