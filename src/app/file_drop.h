#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/control_table.h"
#include "files/file_services.h"
#include "ui/control_id.h"

namespace byteshift {

// One thing a drag carries: a local file's or folder's path, or nothing for
// anything else (text, a web link, a file that lives only inside the program
// it comes from).
using DroppedItem = std::optional<std::filesystem::path>;

// A drag over the main window, as a back end sees it.
struct FileDrop {
  // The control under the pointer; none elsewhere on the window.
  std::optional<ControlId> target;
  // Every item the drag carries, files or not, as far as the platform shows
  // them: the rule judges each one, so that a file is never taken from a
  // drag that also holds something else.
  std::vector<DroppedItem> items;
};

// What an accepted drop runs.
struct DropCommand {
  Handler handler;
  std::filesystem::path file;
};

// The one rule for drops, for the drag's enter and move (the cursor) and for
// the drop itself: on a control whose row has an onDrop handler, while no
// command runs, a drag of one item that is a local regular file. Nothing
// otherwise: a drag of more items is refused whatever they are.
std::optional<DropCommand> commandForDrop(const FileDrop& drop, bool commandRunning,
                                          FileServices& files);

}  // namespace byteshift
