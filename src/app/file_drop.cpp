#include "app/file_drop.h"

#include <algorithm>

namespace byteshift {

Handler dropTargetHandler(std::optional<ControlId> target, bool commandRunning) {
  if (!target || commandRunning) {
    return Handler::None;
  }
  for (const ControlEntry& entry : kControlTable) {
    if (entry.id == *target) {
      return entry.onDrop;
    }
  }
  return Handler::None;
}

bool dropTakesItem(const DroppedItem& item, FileServices& files) {
  if (!item || !item->is_absolute()) {
    return false;
  }
  return files.isRegularFile(*item) || files.entryKind(*item) == EntryKind::Folder;
}

std::optional<DropCommand> commandForDrop(const FileDrop& drop, bool commandRunning,
                                          FileServices& files) {
  const Handler handler = dropTargetHandler(drop.target, commandRunning);
  // Where nothing takes a drop, the files are not even looked at.
  if (handler == Handler::None || drop.items.empty() ||
      !std::all_of(drop.items.begin(), drop.items.end(),
                   [&](const DroppedItem& item) { return dropTakesItem(item, files); })) {
    return std::nullopt;
  }
  DropCommand command{handler, {}};
  command.items.reserve(drop.items.size());
  for (const DroppedItem& item : drop.items) {
    command.items.push_back(*item);
  }
  return command;
}

bool isSingleFileDrop(const DropCommand& command, FileServices& files) {
  return command.items.size() == 1 && files.isRegularFile(command.items.front());
}

}  // namespace byteshift
