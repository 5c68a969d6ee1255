#pragma once

#include <cstddef>
#include <memory>

#include "files/file_layer.h"
#include "files/file_services.h"

namespace byteshift::files {

// The rewrite of a file where it is: for a file with more than one name,
// which a rename would split from its other names, and for one whose disk
// has no room for a copy. Before each chunk is written, a journal holds the
// chunk as it was and is synced; after each, the file is synced. A cancel or
// a failure undoes the steps one by one, back to the old file; a kill or a
// power cut leaves the journal for the next command (recoverJournals).
// Rewritten here for lack of room, a file that cannot be (no journal, or a
// transform that no journal can undo) is refused as NoSpace.
enum class InPlaceCause { SharedNames, NoRoom };
RewriteResult rewriteInPlace(FileLayer& layer, const FileLayer::Target& target,
                             std::unique_ptr<FileLayer::Source> source,
                             const ChunkTransform& transform, const RewriteProgress& progress,
                             std::size_t chunkSize, InPlaceCause cause);

// Undoes every rewrite that this user's dead commands left half done, of
// any file, back to its old bytes, first the target's own. A journal is
// used only when it is this user's own, whole, and its file still holds
// what its steps wrote; one whose file holds other bytes now is removed,
// and any other is left as it is. False when a journal of the target's
// file is left: its rewrite must not start then.
bool recoverJournals(FileLayer& layer, const FileLayer::Target& target,
                     const ChunkTransform& transform);

}  // namespace byteshift::files
