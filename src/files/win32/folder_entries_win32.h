#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/win32/file_calls_win32.h"
#include "files/win32/source_file_win32.h"

namespace byteshift::win32 {

// The names of the files (not the folders) in folder, in UTF-8; a name with
// no UTF-8 form is left out. An empty folder is the working directory.
std::vector<std::string> fileNamesIn(FileCalls& calls, const std::filesystem::path& folder);

// Deletes the file unless it is open: a live writer's temp, which shares
// nothing, fails with a sharing violation and stays. Not retried, as a
// clash means someone holds it.
void deleteUnlessOpen(FileCalls& calls, const std::wstring& path);

// The backup at path open for reading, shared with nobody, unless a living
// command holds it, which shares nothing either. Not retried, for the same
// reason.
std::unique_ptr<Win32Source> openStaleBackup(FileCalls& calls, const std::wstring& path);

// Deletes the backup that openStaleBackup opened, through its handle.
bool removeBackup(FileCalls& calls, Win32Source& backup);

}  // namespace byteshift::win32
