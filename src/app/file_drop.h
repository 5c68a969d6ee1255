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

// What an accepted drop runs, on what.
struct DropCommand {
  Handler handler;
  // The drop's items, in its order: each a local regular file or folder.
  std::vector<std::filesystem::path> items;
};

// The rule for the target: the handler of the control's row, while no
// command runs; None on a control without one, elsewhere on the window, or
// while a command runs.
Handler dropTargetHandler(std::optional<ControlId> target, bool commandRunning);

// The rule for each item: a local, absolute path of a regular file (a
// symlink to one included, as a file picked in the dialog) or of a folder.
// A relative path would be read against a working directory the user never
// chose; anything else (text, a web link, a symlink to a folder, nothing
// there) refuses the whole drop.
bool dropTakesItem(const DroppedItem& item, FileServices& files);

// The one rule for drops, for the drag's enter and move (the cursor) and for
// the drop itself: a drop on a target that takes it, of one or more items
// each of which is taken. Nothing otherwise: a file is never taken from a
// drag that also holds something else.
std::optional<DropCommand> commandForDrop(const FileDrop& drop, bool commandRunning,
                                          FileServices& files);

// Whether an accepted drop is of exactly one regular file, which runs the
// command on that file alone, as a file picked in the dialog; any other is a
// batch.
bool isSingleFileDrop(const DropCommand& command, FileServices& files);

}  // namespace byteshift
