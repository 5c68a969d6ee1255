#include "app/file_drop.h"

namespace byteshift {
namespace {

// A command works on one file; a drop of more items than this is refused
// whole, never taken in part.
constexpr std::size_t kMostItemsADropTakes = 1;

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

// What a command can take from one item: a local regular file. A relative
// path would be read against a working directory the user never chose.
std::optional<std::filesystem::path> commandFileOf(const DroppedItem& item, FileServices& files) {
  if (!item || !item->is_absolute() || !files.isRegularFile(*item)) {
    return std::nullopt;
  }
  return *item;
}

// The files of a drop whose every item a command can take; none as soon as
// one item is anything else.
std::optional<std::vector<std::filesystem::path>> commandFilesOf(
    const std::vector<DroppedItem>& items, FileServices& files) {
  std::vector<std::filesystem::path> taken;
  for (const DroppedItem& item : items) {
    std::optional<std::filesystem::path> file = commandFileOf(item, files);
    if (!file) {
      return std::nullopt;
    }
    taken.push_back(std::move(*file));
  }
  return taken;
}

}  // namespace

std::optional<DropCommand> commandForDrop(const FileDrop& drop, bool commandRunning,
                                          FileServices& files) {
  const Handler handler = dropHandlerOf(drop.target);
  // Where nothing takes a drop, the files are not even looked at.
  if (commandRunning || handler == Handler::None || drop.items.empty() ||
      drop.items.size() > kMostItemsADropTakes) {
    return std::nullopt;
  }
  std::optional<std::vector<std::filesystem::path>> taken = commandFilesOf(drop.items, files);
  if (!taken) {
    return std::nullopt;
  }
  return DropCommand{handler, std::move(taken->front())};
}

}  // namespace byteshift
