#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "files/file_layer.h"

namespace byteshift::testing {

// A platform's real file layer that holds still at one chosen call until the
// test lets it go: a command as long as the test needs, whatever the
// machine's speed. "read" 2 holds after the first chunk; "sync" 1 holds in
// the final flush; "install" 1 the replace itself, after the last cancel
// check; "installed" 1 just after it, the file rewritten. For a file
// rewritten in place, "writeAt" 2 holds after the first chunk written in
// place, with its journal beside it, and "syncInPlace" 1 once the first
// chunk is written and the second read. Only a streaming rewrite's calls
// count (from its source's opening), from the rewrite'th on (a batch's
// rewrite'th file), and only the first one to get there is held, so the
// settings file and later commands run free. Safe to use from the worker
// thread that runs a rewrite.
class HeldFileLayer final : public files::FileLayer {
 public:
  // hold blocks until the test lets the call go on; it returns false when the
  // call is to fail instead.
  HeldFileLayer(files::FileLayer& real, std::string call, int occurrence,
                std::function<bool()> hold, int rewrite = 1)
      : real_(real),
        call_(std::move(call)),
        occurrence_(occurrence),
        rewrite_(rewrite),
        hold_(std::move(hold)) {}

  // True once the held call has been reached, before it is let go.
  bool reached() const { return reached_.load(); }

  OpenedToRead openToRead(const std::filesystem::path& path) override {
    return real_.openToRead(path);
  }
  std::unique_ptr<Target> openTarget(const std::filesystem::path& path,
                                     files::MissingFile missing) override {
    if (missing == files::MissingFile::Create) {
      // The settings file's write, which is never held.
      const std::lock_guard lock(mutex_);
      counting_ = false;
    }
    return real_.openTarget(path, missing);
  }
  std::unique_ptr<Source> openSource(const Target& target) override {
    {
      const std::lock_guard lock(mutex_);
      counting_ = !reached_ && ++rewrites_ >= rewrite_;
      seen_ = 0;
    }
    return real_.openSource(target);
  }
  std::optional<std::size_t> read(Source& source, std::span<std::uint8_t> buffer) override {
    if (!pass("read")) {
      return std::nullopt;
    }
    return real_.read(source, buffer);
  }
  std::optional<files::FileIdentity> identityOf(Source& source) override {
    return real_.identityOf(source);
  }
  bool close(std::unique_ptr<Source> source) override { return real_.close(std::move(source)); }
  std::optional<files::FileIdentity> identityOfName(const Target& target) override {
    return real_.identityOfName(target);
  }
  std::optional<std::uint64_t> freeSpace(const Target& target) override {
    return real_.freeSpace(target);
  }
  std::size_t longestTempName(const Target& target) override {
    return real_.longestTempName(target);
  }
  void fillRandom(std::span<std::uint8_t> bytes) override { real_.fillRandom(bytes); }
  MadeTemp makeNamelessTemp(const Target& target) override {
    return real_.makeNamelessTemp(target);
  }
  MadeTemp makeNamedTemp(const Target& target, const std::string& name) override {
    return real_.makeNamedTemp(target, name);
  }
  files::TempMade nameTemp(Temp& temp, const std::string& name) override {
    return real_.nameTemp(temp, name);
  }
  std::optional<std::size_t> write(Temp& temp, std::span<const std::uint8_t> bytes) override {
    return real_.write(temp, bytes);
  }
  void startWriteback(Temp& temp, std::uint64_t offset, std::uint64_t length) override {
    real_.startWriteback(temp, offset, length);
  }
  bool carryOverMetadata(Temp& temp, const Target& target) override {
    return real_.carryOverMetadata(temp, target);
  }
  bool sync(Temp& temp) override { return pass("sync") && real_.sync(temp); }
  bool othersAllowWriting(const Target& target) override {
    return real_.othersAllowWriting(target);
  }
  bool install(Temp& temp, const Target& target, files::FolderSync folderSync) override {
    const bool installed = pass("install") && real_.install(temp, target, folderSync);
    // Nothing of the file is left to do: a failure asked for here changes
    // nothing.
    if (installed) {
      static_cast<void>(pass("installed"));
    }
    return installed;
  }
  bool syncFolder(const std::filesystem::path& folder) override { return real_.syncFolder(folder); }
  std::unique_ptr<InPlace> openInPlace(const Target& target, const std::string& name) override {
    return real_.openInPlace(target, name);
  }
  std::optional<std::size_t> readAt(InPlace& file, std::uint64_t offset,
                                    std::span<std::uint8_t> buffer) override {
    return real_.readAt(file, offset, buffer);
  }
  std::optional<std::size_t> writeAt(InPlace& file, std::uint64_t offset,
                                     std::span<const std::uint8_t> bytes) override {
    if (!pass("writeAt")) {
      return std::nullopt;
    }
    return real_.writeAt(file, offset, bytes);
  }
  bool syncInPlace(InPlace& file) override {
    return pass("syncInPlace") && real_.syncInPlace(file);
  }
  HeldOff keepOthersOff(Source& source) override { return real_.keepOthersOff(source); }
  HeldOff keepOthersOff(InPlace& file) override { return real_.keepOthersOff(file); }
  bool stillOursAlone(Hold& hold) override { return real_.stillOursAlone(hold); }
  MadeJournal makeJournal(const std::string& name) override { return real_.makeJournal(name); }
  std::optional<std::vector<std::string>> journalNames() override { return real_.journalNames(); }
  std::unique_ptr<Journal> openJournal(const std::string& name) override {
    return real_.openJournal(name);
  }
  std::unique_ptr<Journal> peekJournal(const std::string& name) override {
    return real_.peekJournal(name);
  }
  std::optional<std::size_t> readJournal(Journal& journal, std::uint64_t offset,
                                         std::span<std::uint8_t> buffer) override {
    return real_.readJournal(journal, offset, buffer);
  }
  std::optional<std::size_t> writeJournal(Journal& journal, std::uint64_t offset,
                                          std::span<const std::uint8_t> bytes) override {
    return real_.writeJournal(journal, offset, bytes);
  }
  bool syncJournal(Journal& journal) override {
    return pass("syncJournal") && real_.syncJournal(journal);
  }
  bool removeJournal(std::unique_ptr<Journal> journal) override {
    return real_.removeJournal(std::move(journal));
  }
  std::vector<std::string> namesBeside(const Target& target) override {
    return real_.namesBeside(target);
  }
  void removeIfStale(const Target& target, const std::string& name) override {
    real_.removeIfStale(target, name);
  }
  FailureReason firstFailure() override { return real_.firstFailure(); }
  void forgetFailures() override { real_.forgetFailures(); }
  std::filesystem::path currentDirectory() override { return real_.currentDirectory(); }
  bool isRegularFile(const std::filesystem::path& path) override {
    return real_.isRegularFile(path);
  }
  bool enterFolder(const std::filesystem::path& folder) override {
    return real_.enterFolder(folder);
  }
  std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder) override {
    return real_.listFolder(folder);
  }
  EntryKind entryKind(const std::filesystem::path& path) override { return real_.entryKind(path); }
  std::optional<files::FileIdentity> identityOfRegularFile(
      const std::filesystem::path& path) override {
    return real_.identityOfRegularFile(path);
  }
  std::filesystem::path programFile() override { return real_.programFile(); }

 private:
  // Counts the call and holds at the chosen one; false when it is to fail.
  bool pass(const std::string& call) {
    {
      const std::lock_guard lock(mutex_);
      if (!counting_ || call != call_ || ++seen_ != occurrence_) {
        return true;
      }
      counting_ = false;
      reached_ = true;
    }
    return hold_();
  }

  files::FileLayer& real_;
  const std::string call_;
  const int occurrence_;
  const int rewrite_;
  const std::function<bool()> hold_;
  std::mutex mutex_;
  bool counting_ = false;
  int seen_ = 0;
  int rewrites_ = 0;
  std::atomic<bool> reached_{false};
};

}  // namespace byteshift::testing
