#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/file_services.h"

namespace byteshift::testing {

// Files held in memory, with per-path failures to script the error paths.
class MemoryFiles : public FileServices {
 public:
  std::map<std::filesystem::path, Bytes> files;
  std::set<std::filesystem::path> unreadable;
  std::set<std::filesystem::path> unwritable;
  // Why a path in unreadable or unwritable is left, as rewriteFile tells it.
  std::map<std::filesystem::path, FailureReason> reasons;
  // Stamps that rewriteFile compares with a request's; a path with none
  // matches any.
  std::map<std::filesystem::path, FileStamp> stamps;
  // Folders that syncFolder was asked to sync, in order.
  std::vector<std::filesystem::path> syncedFolders;
  // Rewrites asked to leave the folder's sync to the caller.
  int deferredSyncs = 0;
  std::filesystem::path workingDirectory = "/work";
  // Folders that cannot be entered; every other one can.
  std::set<std::filesystem::path> unenterable;
  // Every folder asked to be entered, in order, entered or not.
  std::vector<std::filesystem::path> enterRequests;
  // Whole-file writes and streaming rewrites that were asked for.
  int writes = 0;
  int rewrites = 0;
  // Chunk size of the streaming rewrite; small, so a few bytes make chunks.
  std::size_t chunkSize = 2;
  // Folders, whose entries are the files, folders and links under them.
  std::set<std::filesystem::path> folders;
  // Folders that cannot be read.
  std::set<std::filesystem::path> unlistable;
  // Symbolic links, and where each points: isRegularFile follows one, and
  // nothing else does. One pointing nowhere stands for a device or a pipe.
  std::map<std::filesystem::path, std::filesystem::path> links;
  // Further names of a file (hard links), each with the first name.
  std::map<std::filesystem::path, std::filesystem::path> hardLinks;
  // Files that a listing still shows but that are gone when looked at.
  std::set<std::filesystem::path> goneOnceListed;
  // What programFile answers.
  std::filesystem::path program;

  ReadResult readWholeFile(const std::filesystem::path& path) override {
    if (unreadable.count(path) != 0) {
      return {ReadStatus::Failed, {}};
    }
    const auto found = files.find(path);
    if (found == files.end()) {
      return {ReadStatus::Missing, {}};
    }
    return {ReadStatus::Complete, found->second};
  }

  bool writeWholeFile(const std::filesystem::path& path,
                      std::span<const std::uint8_t> bytes) override {
    ++writes;
    if (path.empty() || unwritable.count(path) != 0) {
      return false;
    }
    files[path] = Bytes(bytes.begin(), bytes.end());
    return true;
  }

  // Like the real ones: the copy is built apart and replaces the file only
  // once every chunk has gone through.
  RewriteStatus rewriteInChunks(const std::filesystem::path& path, const ChunkTransform& transform,
                                const RewriteProgress& progress) override {
    return rewriteFile(path, {transform, progress, std::nullopt, false}).status;
  }

  RewriteResult rewriteFile(const std::filesystem::path& path,
                            const RewriteRequest& request) override {
    ++rewrites;
    const auto found = files.find(path);
    if (found == files.end()) {
      return {RewriteStatus::Failed, FailureReason::Gone};
    }
    const auto stamp = stamps.find(path);
    if (request.expected && stamp != stamps.end() && stamp->second != *request.expected) {
      return {RewriteStatus::Failed, FailureReason::Changed};
    }
    if (unreadable.count(path) != 0 || unwritable.count(path) != 0) {
      const auto reason = reasons.find(path);
      return {RewriteStatus::Failed, reason != reasons.end()  ? reason->second
                                     : unwritable.count(path) ? FailureReason::ReadOnly
                                                              : FailureReason::Unreadable};
    }
    deferredSyncs += request.deferFolderSync ? 1 : 0;
    const ChunkTransform& transform = request.transform;
    const RewriteProgress& progress = request.progress;
    Bytes copy = found->second;
    for (std::size_t done = 0; done < copy.size();) {
      const std::size_t size = std::min(chunkSize, copy.size() - done);
      transform(std::span<std::uint8_t>(copy).subspan(done, size));
      done += size;
      if (progress && !progress(done, copy.size())) {
        return {RewriteStatus::Cancelled};
      }
    }
    found->second = std::move(copy);
    return {RewriteStatus::Done};
  }

  bool syncFolder(const std::filesystem::path& folder) override {
    syncedFolders.push_back(folder);
    return true;
  }

  std::filesystem::path currentDirectory() override { return workingDirectory; }

  // The files held are the regular ones, a link to one included.
  bool isRegularFile(const std::filesystem::path& path) override {
    const auto link = links.find(path);
    return files.count(link == links.end() ? path : link->second) != 0;
  }

  bool enterFolder(const std::filesystem::path& folder) override {
    enterRequests.push_back(folder);
    if (unenterable.count(folder) != 0) {
      return false;
    }
    workingDirectory = folder;
    return true;
  }

  // In name order, as no real folder promises: the walk must not rely on it.
  std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder) override {
    if (folders.count(folder) == 0 || unlistable.count(folder) != 0) {
      return std::nullopt;
    }
    std::map<std::filesystem::path, EntryKind> entries;
    const auto add = [&](const std::filesystem::path& path, EntryKind kind) {
      if (path.parent_path() == folder) {
        entries.emplace(path, kind);
      }
    };
    for (const auto& file : files) {
      add(file.first, EntryKind::RegularFile);
    }
    for (const auto& name : hardLinks) {
      add(name.first, EntryKind::RegularFile);
    }
    for (const auto& gone : goneOnceListed) {
      add(gone, EntryKind::RegularFile);
    }
    for (const auto& subfolder : folders) {
      add(subfolder, EntryKind::Folder);
    }
    for (const auto& link : links) {
      add(link.first, EntryKind::Other);
    }
    std::vector<FolderEntry> listed;
    for (const auto& [path, kind] : entries) {
      listed.push_back({path, kind});
    }
    return listed;
  }

  EntryKind entryKind(const std::filesystem::path& path) override {
    if (links.count(path) != 0) {
      return EntryKind::Other;
    }
    if (files.count(path) != 0 || hardLinks.count(path) != 0) {
      return EntryKind::RegularFile;
    }
    return folders.count(path) != 0 ? EntryKind::Folder : EntryKind::Other;
  }

  // One volume; each file's number is its first name's hash.
  std::optional<FileStamp> stampOf(const std::filesystem::path& path) override {
    const auto other = hardLinks.find(path);
    const std::filesystem::path first = other == hardLinks.end() ? path : other->second;
    const auto found = files.find(first);
    if (links.count(path) != 0 || found == files.end()) {
      return std::nullopt;
    }
    return FileStamp{1, std::hash<std::string>{}(first.generic_string()), found->second.size(), 0};
  }

  std::filesystem::path programFile() override { return program; }
};

}  // namespace byteshift::testing
