#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/file_command.h"
#include "files/bytes.h"

namespace byteshift::win32::testing {

// Runs the command on path as a user would, with a password whose GBK form
// is four bytes long, through the real Windows file services. The rewrite's
// first progress report runs duringRewrite, if given. Its journals go to
// journals, or where none is given to a folder of this test program's own.
struct CommandRun {
  bool reachedRewrite = false;
  std::vector<std::string> notices;
};
CommandRun runCommand(const FileCommand& command, const std::filesystem::path& path,
                      const std::function<void()>& duringRewrite = {},
                      const std::filesystem::path& journals = {});

// Bytes of every value, in an order no shift leaves alone.
Bytes patternBytes(std::size_t size);

// What the command must turn bytes into, worked out apart from the code.
Bytes shiftedBy(const FileCommand& command, const Bytes& bytes);

// A 配置.ini (GBK) whose notice setting is value, after a section of filler
// lines that brings it to at least size bytes.
Bytes settingsFile(std::string_view value, std::size_t size = 0);

// Stores value through the real Windows file services, as the check box does.
void writeSetting(const std::filesystem::path& path, std::string_view value);

// The notice setting that the file at path holds now.
std::string settingIn(const std::filesystem::path& path);

}  // namespace byteshift::win32::testing
