#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/control_table.h"
#include "files/file_services.h"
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

// The one rule for drops, for the drag's enter and move (the cursor) and for
// the drop itself: exactly one local regular file, on a control whose row
// has an onDrop handler, while no command runs. Nothing otherwise.
std::optional<DropCommand> commandForDrop(const FileDrop& drop, bool commandRunning,
                                          FileServices& files);

}  // namespace byteshift
