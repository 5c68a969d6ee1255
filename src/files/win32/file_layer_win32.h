#pragma once

#include <filesystem>
#include <utility>

#include "files/file_layer.h"
#include "files/layer_failures.h"
#include "files/win32/failure_reason_win32.h"
#include "files/win32/file_calls_win32.h"

namespace byteshift::win32 {

struct Win32FileLayerOptions {
  // Where the journals go; empty for this user's own folder of them
  // (userJournalFolder in journal_file_win32.h), looked up at each use.
  std::filesystem::path journalFolder;
};

// The file layer on Windows, with UTF-16 paths: every call goes through the
// call table (file_calls_win32.h), so that a test can fail or watch any of
// them.
class Win32FileLayer final : public files::FileLayer {
 public:
  explicit Win32FileLayer(FileCalls& calls, Win32FileLayerOptions options = {})
      : calls_(calls), options_(std::move(options)) {}

  OpenedToRead openToRead(const std::filesystem::path& path) override;

  std::unique_ptr<Target> openTarget(const std::filesystem::path& path,
                                     files::MissingFile missing) override;
  std::unique_ptr<Source> openSource(const Target& target) override;
  std::optional<std::size_t> read(Source& source, std::span<std::uint8_t> buffer) override;
  std::optional<files::FileIdentity> identityOf(Source& source) override;
  bool close(std::unique_ptr<Source> source) override;
  std::optional<files::FileIdentity> identityOfName(const Target& target) override;
  std::optional<std::uint64_t> freeSpace(const Target& target) override;

  std::size_t longestTempName(const Target& target) override;
  void fillRandom(std::span<std::uint8_t> bytes) override;
  MadeTemp makeNamelessTemp(const Target& target) override;
  MadeTemp makeNamedTemp(const Target& target, const std::string& name) override;
  files::TempMade nameTemp(Temp& temp, const std::string& name) override;
  std::optional<std::size_t> write(Temp& temp, std::span<const std::uint8_t> bytes) override;
  void startWriteback(Temp& temp, std::uint64_t offset, std::uint64_t length) override;
  bool carryOverMetadata(Temp& temp, const Target& target) override;
  bool sync(Temp& temp) override;
  bool othersAllowWriting(const Target& target) override;
  bool install(Temp& temp, const Target& target, files::FolderSync folderSync) override;
  bool syncFolder(const std::filesystem::path& folder) override;

  std::unique_ptr<InPlace> openInPlace(const Target& target, const std::string& name) override;
  std::optional<std::size_t> readAt(InPlace& file, std::uint64_t offset,
                                    std::span<std::uint8_t> buffer) override;
  std::optional<std::size_t> writeAt(InPlace& file, std::uint64_t offset,
                                     std::span<const std::uint8_t> bytes) override;
  bool syncInPlace(InPlace& file) override;

  HeldOff keepOthersOff(Source& source) override;
  HeldOff keepOthersOff(InPlace& file) override;
  bool stillOursAlone(Hold& hold) override;

  MadeJournal makeJournal(const std::string& name) override;
  std::optional<std::vector<std::string>> journalNames() override;
  std::unique_ptr<Journal> openJournal(const std::string& name) override;
  std::unique_ptr<Journal> peekJournal(const std::string& name) override;
  std::optional<std::size_t> readJournal(Journal& journal, std::uint64_t offset,
                                         std::span<std::uint8_t> buffer) override;
  std::optional<std::size_t> writeJournal(Journal& journal, std::uint64_t offset,
                                          std::span<const std::uint8_t> bytes) override;
  bool syncJournal(Journal& journal) override;
  bool removeJournal(std::unique_ptr<Journal> journal) override;

  std::vector<std::string> namesBeside(const Target& target) override;
  void removeIfStale(const Target& target, const std::string& name) override;

  FailureReason firstFailure() override;
  void forgetFailures() override;

  std::filesystem::path currentDirectory() override;
  bool isRegularFile(const std::filesystem::path& path) override;
  bool enterFolder(const std::filesystem::path& folder) override;
  std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder) override;
  EntryKind entryKind(const std::filesystem::path& path) override;
  std::optional<files::FileIdentity> identityOfRegularFile(
      const std::filesystem::path& path) override;
  std::filesystem::path programFile() override;

 private:
  std::optional<std::filesystem::path> journalFolder();

  // Hands a call's result on, its last error's reason noted if it failed.
  template <typename Result>
  Result noted(Result result) {
    return files::noted(failures_, std::move(result), &failureReasonNow);
  }

  FileCalls& calls_;
  Win32FileLayerOptions options_;
  files::FirstFailure failures_;
};

}  // namespace byteshift::win32
