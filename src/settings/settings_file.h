#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "files/file_services.h"

namespace byteshift {

// The raw value of 是否弹出信息框 in section 开启, as GBK bytes. Empty when the
// path is empty or the file, section or key is missing or cannot be read.
std::string readStartupNoticeSetting(FileServices& files, const std::filesystem::path& path);

// Stores value (GBK bytes) as the file's one atomic replacement, and only when
// the stored value differs. A file that cannot be read or written is left as
// it was, without a word.
void writeStartupNoticeSetting(FileServices& files, const std::filesystem::path& path,
                               std::string_view value);

// Any value but 是, compared byte for byte, turns the notice off.
bool startupNoticeEnabled(std::string_view setting);

}  // namespace byteshift
