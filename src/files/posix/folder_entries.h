#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "files/file_services.h"

namespace byteshift::posix {

// Every entry of the folder but "." and "..", each judged by the kind the
// folder gives it (d_type), or by its own status, a link not followed, where
// the file system gives none. The folder itself is not reached through a
// link in its last component. Nothing when it cannot be read to its end.
std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder);

// What is at path, a link not followed; Other when nothing is there.
EntryKind entryKind(const std::filesystem::path& path);

}  // namespace byteshift::posix
