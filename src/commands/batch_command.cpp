#include "commands/batch_command.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "commands/batch_list.h"
#include "commands/batch_texts.h"

namespace byteshift {
namespace {

// Each folder is synced once, after the last of the batch's files in it is
// through: until then a crash leaves its old names on the old contents, and
// the next command sweeps the temps. A folder where nothing was rewritten
// needs no sync.
class FolderSyncs {
 public:
  explicit FolderSyncs(const std::vector<BatchFile>& batch) {
    for (const BatchFile& file : batch) {
      ++folders_[file.path.parent_path()].filesLeft;
    }
  }
  FolderSyncs(const FolderSyncs&) = delete;
  FolderSyncs& operator=(const FolderSyncs&) = delete;

  void fileThrough(FileServices& files, const std::filesystem::path& file, bool rewritten) {
    const auto found = folders_.find(file.parent_path());
    Folder& folder = found->second;
    folder.rewritten = folder.rewritten || rewritten;
    if (--folder.filesLeft == 0) {
      sync(files, found->first, folder);
    }
  }

  // At a cancel: the folders whose files are not all through yet.
  void syncUnfinished(FileServices& files) {
    for (auto& [path, folder] : folders_) {
      sync(files, path, folder);
    }
  }

 private:
  struct Folder {
    std::size_t filesLeft = 0;
    bool rewritten = false;
  };

  // A folder sync that fails leaves the renames in the page cache: the files
  // do hold their new contents, which a power cut could still take back to
  // the old ones, never to a mix. They are counted as done.
  static void sync(FileServices& files, const std::filesystem::path& path, Folder& folder) {
    if (folder.rewritten) {
      files.syncFolder(path);
      folder.rewritten = false;
    }
  }

  std::map<std::filesystem::path, Folder> folders_;
};

std::string utf8NameOf(const std::filesystem::path& file) {
  const std::u8string name = file.filename().u8string();
  return {name.begin(), name.end()};
}

void tally(BatchOutcome& outcome, const std::filesystem::path& file, const RewriteResult& result) {
  if (result.status == RewriteStatus::Done) {
    ++outcome.done;
    return;
  }
  ++outcome.unchanged;
  if (outcome.named.size() < kUnchangedFilesNamed) {
    outcome.named.push_back({utf8NameOf(file), result.reason});
  }
}

// Every file of the batch in turn, until the end or a cancel: the current
// file is then left as it was, those before stay done, the rest untouched.
RewriteStatus rewriteAll(FileServices& files, const BatchList& batch, const ChunkTransform& shift,
                         const BatchProgress& progress, BatchOutcome& outcome) {
  FolderSyncs syncs(batch.files);
  std::vector<std::uint64_t> bytesBefore;
  bytesBefore.reserve(batch.files.size());
  std::uint64_t bytes = 0;
  for (const BatchFile& file : batch.files) {
    bytesBefore.push_back(bytes);
    bytes += file.stamp.size;
  }
  BatchPosition at{0, batch.files.size(), {}, 0, batch.totalBytes};
  const RewriteStatus status = files.rewriteFiles(
      batch.files, shift,
      [&](std::size_t index, std::uint64_t done) {
        if (index != at.index || at.file.empty()) {
          at.index = index;
          at.file = batch.files[index].path;
        }
        at.doneBytes = bytesBefore[index] + done;
        return progress(at);
      },
      [&](std::size_t index, const RewriteResult& result) {
        const std::filesystem::path& file = batch.files[index].path;
        tally(outcome, file, result);
        syncs.fileThrough(files, file, result.status == RewriteStatus::Done);
      });
  if (status == RewriteStatus::Cancelled) {
    syncs.syncUnfinished(files);
  }
  return status;
}

bool needsConfirmation(const BatchList& batch) {
  return batch.holdsFolder || batch.files.size() > kFilesWithoutConfirmation;
}

void report(UiServices& ui, const FileCommand& command, const BatchList& batch,
            const BatchOutcome& outcome) {
  if (batch.files.size() == 1 && batch.unreadableFolders.empty()) {
    if (outcome.done == 1) {
      ui.showNotice(command.successNotice);
    }
    return;
  }
  ui.showNotice(batchSummaryText(command.direction, outcome));
}

}  // namespace

void runBatchCommandOn(UiServices& ui, FileServices& files, const FileCommand& command,
                       CommandValues values, const std::vector<std::filesystem::path>& items,
                       const std::vector<std::filesystem::path>& untouchable) {
  std::optional<SecretText> password = ui.promptText(command.promptTitle, command.promptLine);
  if (!password) {
    return;
  }
  values.lastPassword = std::move(*password);
  if (!items.empty()) {
    files.enterFolder(items.front().parent_path());
  }
  const BatchList batch = listBatch(files, items, untouchable);
  if (batch.files.empty() ||
      (needsConfirmation(batch) && !ui.confirm(batchConfirmationText(
                                       command.direction, batch.files.size(), batch.totalBytes)))) {
    return;
  }
  const ChunkTransform shift = shiftOf(command, values.lastPassword);
  BatchOutcome outcome;
  for (const std::filesystem::path& folder : batch.unreadableFolders) {
    outcome.unreadableFolders.push_back(utf8NameOf(folder));
  }
  const RewriteStatus status =
      ui.runBatchWithProgress(command.progressTitle, [&](const BatchProgress& progress) {
        return rewriteAll(files, batch, shift, progress, outcome);
      });
  outcome.cancelled = status == RewriteStatus::Cancelled;
  // A run that could not start touched nothing and stays quiet.
  if (status == RewriteStatus::Failed && outcome.done == 0 && outcome.unchanged == 0) {
    return;
  }
  report(ui, command, batch, outcome);
}

}  // namespace byteshift
