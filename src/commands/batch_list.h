#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "files/file_services.h"

namespace byteshift {

// The files a batch works on, made once before anything is written.
struct BatchList {
  std::vector<BatchFile> files;
  std::uint64_t totalBytes = 0;
  // Whether any item given was a folder: what asks for a look before the
  // batch starts.
  bool holdsFolder = false;
  // Folders in the tree that are there but could not be read: their files
  // are not in the list, and the summary says so.
  std::vector<std::filesystem::path> unreadableFolders{};
};

// The regular files that items (absolute paths of files and folders, in the
// drop's order) stand for: each file item, and every regular file in each
// folder item and in all its subfolders, a folder's own files before its
// subfolders', each folder's entries in name order. Links, junctions and
// anything else that is no regular file or folder are skipped, never
// followed, the items themselves included, so that no walk loops or leaves
// the tree. A file that is one of the untouchable ones (the program's own
// executable, its settings file), by identity and not by name, is skipped;
// so is a file already listed, through another item or another hard link.
// Items and entries gone by the time they are looked at are skipped; folders
// that cannot be read are skipped and kept in unreadableFolders.
BatchList listBatch(FileServices& files, const std::vector<std::filesystem::path>& items,
                    const std::vector<std::filesystem::path>& untouchable);

}  // namespace byteshift
