#include "app/file_drop.h"

#include <system_error>

namespace byteshift {
namespace {

bool isRegularFileOnDisk(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

void enterFolderOnDisk(const std::filesystem::path& folder) {
  // Left where it was when the folder cannot be entered, as by the dialog.
  std::error_code error;
  std::filesystem::current_path(folder, error);
}

Handler dropHandlerOf(std::optional<ControlId> target) {
  if (!target) {
    return Handler::None;
  }
  for (const ControlEntry& entry : kControlTable) {
    if (entry.id == *target) {
      return entry.onDrop;
    }
  }
  return Handler::None;
}

}  // namespace

DropFileCalls systemDropFileCalls() { return {isRegularFileOnDisk, enterFolderOnDisk}; }

std::optional<DropCommand> commandForDrop(const FileDrop& drop, bool commandRunning,
                                          const DropFileCalls& calls) {
  const Handler handler = dropHandlerOf(drop.target);
  if (commandRunning || handler == Handler::None || drop.items.size() != 1) {
    return std::nullopt;
  }
  const DroppedItem& item = drop.items.front();
  // A relative path would be read against a working directory the user
  // never chose.
  if (!item || !item->is_absolute() || !calls.isRegularFile(*item)) {
    return std::nullopt;
  }
  return DropCommand{handler, *item};
}

}  // namespace byteshift
