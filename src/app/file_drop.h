#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/control_table.h"
#include "commands/file_command.h"
#include "ui/control_id.h"

namespace byteshift {

// One thing a drag carries: a local file's or folder's path, or nothing for
// anything else (text, a web link).
using DroppedItem = std::optional<std::filesystem::path>;

// A drag over the main window, as a back end sees it.
struct FileDrop {
  // The control under the pointer; none elsewhere on the window.
  std::optional<ControlId> target;
  std::vector<DroppedItem> items;
};

// What an accepted drop runs.
struct DropCommand {
  Handler handler;
  std::filesystem::path file;
};

// The file-system calls a drop needs, apart from FileServices so that a test
// can script them.
struct DropFileCalls {
  // True for an existing regular file (a link to one included).
  std::function<bool(const std::filesystem::path&)> isRegularFile;
  EnterFolder enterFolder;
};

// The process's own file system; one per platform (app/posix, app/win32).
// A folder that cannot be entered leaves the working directory where it was.
DropFileCalls systemDropFileCalls();

// The one rule for drops, for the drag's enter and move (the cursor) and for
// the drop itself: exactly one local regular file, on a control whose row
// has an onDrop handler, while no command runs. Nothing otherwise.
std::optional<DropCommand> commandForDrop(const FileDrop& drop, bool commandRunning,
                                          const DropFileCalls& calls);

}  // namespace byteshift
