#include "app/file_drop.h"

namespace byteshift {
namespace {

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

std::optional<DropCommand> commandForDrop(const FileDrop& drop, bool commandRunning,
                                          FileServices& files) {
  const Handler handler = dropHandlerOf(drop.target);
  if (commandRunning || handler == Handler::None || drop.items.size() != 1) {
    return std::nullopt;
  }
  const DroppedItem& item = drop.items.front();
  // A relative path would be read against a working directory the user
  // never chose.
  if (!item || !item->is_absolute() || !files.isRegularFile(*item)) {
    return std::nullopt;
  }
  return DropCommand{handler, *item};
}

}  // namespace byteshift
