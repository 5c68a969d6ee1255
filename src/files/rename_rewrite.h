#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "files/engine_steps.h"
#include "files/file_layer.h"
#include "files/file_services.h"

namespace byteshift::files {

// The steps every replace ends with, once the temp holds the new contents.
// mayReplace runs after the slow sync and the naming, as close to the rename
// as the platform lets it.
template <typename MayReplace>
bool installTemp(FileLayer& layer, const FileLayer::Target& target, NewTemp& temp,
                 MayReplace mayReplace, FolderSync folderSync = FolderSync::Now) {
  return layer.carryOverMetadata(*temp.temp, target) && layer.sync(*temp.temp) &&
         giveNameIfNameless(layer, target, temp) && mayReplace() &&
         layer.install(*temp.temp, target, folderSync);
}

// The rewrite of a file with one name and room for a copy: its bytes go
// chunk by chunk through the transform into a temp beside it, which then
// takes its name in one rename. run does it all; a batch of small files
// stages each (the temp whole, its metadata given), then syncs their temps
// one after another, so that the disk's cost of a sync is paid about once,
// then installs each.
class RenameRewrite : RewriteOfFile {
 public:
  using RewriteOfFile::RewriteOfFile;

  RewriteResult run(std::size_t chunkSize, FolderSync folderSync);

  // Everything before the temp's sync: Done once the temp holds the new
  // contents and what the file keeps.
  RewriteResult stage(std::size_t chunkSize);
  // Waits until the staged temp is on the disk.
  RewriteResult syncTemp();
  // The rename of the synced temp, unless the file changed or another
  // program came meanwhile; goOn, asked just before the last checks, may
  // still cancel it.
  RewriteResult install(FolderSync folderSync, const std::function<bool()>& goOn);

 private:
  bool goOn(std::uint64_t done) const { return !progress_ || progress_(done, read_.size); }
  RewriteStatus stream(FileLayer::Temp& temp, std::span<std::uint8_t> buffer);
  bool stillTheFileThatWasRead();
  void changedUnless(bool callFailed);

  std::optional<NewTemp> temp_;
};

}  // namespace byteshift::files
