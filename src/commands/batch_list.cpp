#include "commands/batch_list.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "files/temp_names.h"

namespace byteshift {
namespace {

// A temp of ours is no user's file: a dead command's, which the first
// rewrite in its folder sweeps away (it would then be listed as gone), or a
// live one's.
bool isOurTemp(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return files::isAnyTempName(std::string(name.begin(), name.end()));
}

// Builds the list, keeping each file once.
class BatchListing {
 public:
  BatchListing(FileServices& files, const std::vector<std::filesystem::path>& untouchable)
      : files_(files) {
    for (const std::filesystem::path& path : untouchable) {
      if (const std::optional<FileStamp> stamp = files_.stampOf(path)) {
        untouchable_.push_back(*stamp);
      }
    }
  }

  void addItem(const std::filesystem::path& item) {
    switch (files_.entryKind(item)) {
      case EntryKind::RegularFile:
        addFile(item);
        break;
      case EntryKind::Folder:
        list_.holdsFolder = true;
        addTree(item);
        break;
      case EntryKind::Other:
        break;
    }
  }

  BatchList take() { return std::move(list_); }

 private:
  void addFile(const std::filesystem::path& path) {
    if (isOurTemp(path)) {
      return;
    }
    const std::optional<FileStamp> stamp = files_.stampOf(path);
    if (!stamp || isUntouchable(*stamp) || !seen_.emplace(stamp->volume, stamp->index).second) {
      return;
    }
    list_.files.push_back({path, *stamp});
    list_.totalBytes += stamp->size;
  }

  bool isUntouchable(const FileStamp& stamp) const {
    return std::any_of(untouchable_.begin(), untouchable_.end(),
                       [&](const FileStamp& other) { return other.sameFileAs(stamp); });
  }

  // Depth first through a stack of its own, so that however deep the tree,
  // the call stack stays as it is.
  void addTree(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> pending{root};
    while (!pending.empty()) {
      const std::filesystem::path folder = std::move(pending.back());
      pending.pop_back();
      std::optional<std::vector<FolderEntry>> entries = files_.listFolder(folder);
      if (!entries) {
        // One gone meanwhile held nothing to tell of.
        if (files_.entryKind(folder) == EntryKind::Folder) {
          list_.unreadableFolders.push_back(folder);
        }
        continue;
      }
      std::sort(entries->begin(), entries->end(),
                [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
      const std::size_t firstPushed = pending.size();
      for (FolderEntry& entry : *entries) {
        if (entry.kind == EntryKind::RegularFile) {
          addFile(entry.path);
        } else if (entry.kind == EntryKind::Folder) {
          pending.push_back(std::move(entry.path));
        }
      }
      // The first subfolder by name is walked first.
      std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstPushed), pending.end());
    }
  }

  FileServices& files_;
  std::vector<FileStamp> untouchable_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
  BatchList list_;
};

}  // namespace

BatchList listBatch(FileServices& files, const std::vector<std::filesystem::path>& items,
                    const std::vector<std::filesystem::path>& untouchable) {
  BatchListing listing(files, untouchable);
  for (const std::filesystem::path& item : items) {
    listing.addItem(item);
  }
  return listing.take();
}

}  // namespace byteshift
