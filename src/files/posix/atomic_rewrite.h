#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "files/posix/rewrite_target.h"
#include "files/posix/temp_file.h"

namespace byteshift::posix {

// Replaces the contents of the regular file at path (a symlink's target, or a
// new file) through a temporary file in the same folder and one rename.
// Refuses a file or folder whose permission bits give no write access, even
// to root, and anything on a read-only mount. On false nothing has changed.
bool rewriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The last step of every rewrite, once the temp holds the new contents: the
// target's owner and mode carried over, the temp made durable, then put in
// the target's place (if mayReplace agrees) and the folder synced.
bool installTemp(TempFile& temp, const RewriteTarget& target,
                 const std::function<bool()>& mayReplace);

}  // namespace byteshift::posix
