#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "files/file_layer.h"
#include "files/file_services.h"
#include "files/temp_names.h"

namespace byteshift::files {

// The rewrite of a file with more than one name: a rename would give the
// picked name a new file and leave the others with the old bytes, so the
// file is rewritten where it is instead, with a complete, synced copy of the
// original beside it for as long as the file is mixed. A cancel or a failure
// copies the original back; a kill leaves the copy for the next sweep.
RewriteStatus rewriteInPlace(FileLayer& layer, const FileLayer::Target& target,
                             std::unique_ptr<FileLayer::Source> source,
                             const ChunkTransform& transform, const RewriteProgress& progress,
                             std::size_t chunkSize);

// Puts a backup that a dead command left back into its file, where it is,
// then removes it. Left alone while a living command holds it, and whenever
// its name now holds another file than the one it was taken of.
void restoreStaleBackup(FileLayer& layer, const FileLayer::Target& target, const std::string& name,
                        const BackupOf& of);

}  // namespace byteshift::files
