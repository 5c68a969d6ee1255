#include "files/posix/file_layer_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <climits>
#include <limits>

#include "files/layer_failures.h"
#include "files/posix/current_directory.h"
#include "files/posix/failure_reason_posix.h"
#include "files/posix/file_descriptor.h"
#include "files/posix/file_identity_posix.h"
#include "files/posix/file_lease.h"
#include "files/posix/file_metadata.h"
#include "files/posix/folder_entries.h"
#include "files/posix/in_place_file.h"
#include "files/posix/journal_file.h"
#include "files/posix/page_cache.h"
#include "files/posix/program_file.h"
#include "files/posix/random_bytes.h"
#include "files/posix/retry_interrupted.h"
#include "files/posix/rewrite_target.h"
#include "files/posix/source_file.h"
#include "files/posix/stale_temp.h"
#include "files/posix/system_calls.h"
#include "files/posix/temp_file.h"

namespace byteshift::posix {
namespace {

// The engine hands back only what this layer gave it.
const PosixTarget& posixTarget(const files::FileLayer::Target& target) {
  return static_cast<const PosixTarget&>(target);
}

SourceFile& posixSource(files::FileLayer::Source& source) {
  return static_cast<SourceFile&>(source);
}

TempFile& posixTemp(files::FileLayer::Temp& temp) { return static_cast<TempFile&>(temp); }

PosixInPlace& posixInPlace(files::FileLayer::InPlace& file) {
  return static_cast<PosixInPlace&>(file);
}

JournalFile& posixJournal(files::FileLayer::Journal& journal) {
  return static_cast<JournalFile&>(journal);
}

int folderOf(const files::FileLayer::Target& target) { return posixTarget(target).folder->get(); }

}  // namespace

files::FileLayer::OpenedToRead PosixFileLayer::openToRead(const std::filesystem::path& path) {
  return noted(openFileToRead(path));
}

std::unique_ptr<files::FileLayer::Target> PosixFileLayer::openTarget(
    const std::filesystem::path& path, files::MissingFile missing) {
  return noted(openRewriteTarget(path, missing));
}

std::unique_ptr<files::FileLayer::Source> PosixFileLayer::openSource(const Target& target) {
  std::unique_ptr<SourceFile> source = noted(openTargetSource(posixTarget(target)));
  if (source) {
    source->dropBehind = options_.writeback == Writeback::Windowed;
  }
  return source;
}

std::optional<std::size_t> PosixFileLayer::read(Source& source, std::span<std::uint8_t> buffer) {
  return noted(posixSource(source).read(buffer));
}

std::optional<files::FileIdentity> PosixFileLayer::identityOf(Source& source) {
  return noted(identityOfOpenFile(posixSource(source).file.get()));
}

bool PosixFileLayer::close(std::unique_ptr<Source> source) {
  return noted(source && posixSource(*source).file.close());
}

std::optional<files::FileIdentity> PosixFileLayer::identityOfName(const Target& target) {
  return noted(posix::identityOfName(folderOf(target), target.name));
}

std::optional<std::uint64_t> PosixFileLayer::freeSpace(const Target& target) {
  struct statvfs space {};
  if (!noted(systemCalls().fstatvfs(folderOf(target), &space) == 0) || space.f_frsize == 0) {
    return std::nullopt;
  }
  const auto blocks = static_cast<std::uint64_t>(space.f_bavail);
  const auto blockSize = static_cast<std::uint64_t>(space.f_frsize);
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  return blocks > kMost / blockSize ? kMost : blocks * blockSize;
}

std::size_t PosixFileLayer::longestTempName(const Target& /*target*/) { return NAME_MAX; }

void PosixFileLayer::fillRandom(std::span<std::uint8_t> bytes) { posix::fillRandom(bytes); }

files::FileLayer::MadeTemp PosixFileLayer::makeNamelessTemp(const Target& target) {
  return noted(TempFile::makeNameless(posixTarget(target).folder));
}

files::FileLayer::MadeTemp PosixFileLayer::makeNamedTemp(const Target& target,
                                                         const std::string& name) {
  return noted(TempFile::makeNamed(posixTarget(target).folder, name));
}

files::TempMade PosixFileLayer::nameTemp(Temp& temp, const std::string& name) {
  return noted(posixTemp(temp).giveName(name));
}

std::optional<std::size_t> PosixFileLayer::write(Temp& temp, std::span<const std::uint8_t> bytes) {
  return noted(posixTemp(temp).write(bytes));
}

// Only a head start: the sync before the rename waits for all of it.
void PosixFileLayer::startWriteback(Temp& temp, std::uint64_t offset, std::uint64_t length) {
  TempFile& file = posixTemp(temp);
  switch (options_.writeback) {
    case Writeback::AtTheSync:
      return;
    case Writeback::Early:
      startWritingBack(file.descriptor(), offset, length);
      return;
    case Writeback::Windowed:
      file.writeback().written(file.descriptor(), offset, length);
      return;
  }
}

bool PosixFileLayer::carryOverMetadata(Temp& temp, const Target& target) {
  return noted(posix::carryOverMetadata(posixTemp(temp).descriptor(), posixTarget(target)));
}

bool PosixFileLayer::sync(Temp& temp) {
  TempFile& file = posixTemp(temp);
  const int descriptor = file.descriptor();
  if (file.writeback().failed()) {
    failures_.note(FailureReason::Unreadable);
    return false;
  }
  if (!noted(retryInterrupted([&] { return systemCalls().fsync(descriptor); }) == 0)) {
    return false;
  }
  file.writeback().synced(descriptor);
  return true;
}

// Linux has no mandatory locks: no program can hold a file against writers.
bool PosixFileLayer::othersAllowWriting(const Target& /*target*/) { return true; }

bool PosixFileLayer::install(Temp& temp, const Target& target, files::FolderSync folderSync) {
  if (!noted(posixTemp(temp).renameOver(folderOf(target), target.name))) {
    return false;
  }
  // The new contents are in place now, whatever the folder's sync reports.
  if (folderSync == files::FolderSync::Now) {
    static_cast<void>(systemCalls().fsync(folderOf(target)));
  }
  return true;
}

bool PosixFileLayer::syncFolder(const std::filesystem::path& folder) {
  const FileDescriptor opened(retryInterrupted([&] {
    return systemCalls().openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  }));
  return noted(opened.valid() &&
               retryInterrupted([&] { return systemCalls().fsync(opened.get()); }) == 0);
}

FailureReason PosixFileLayer::firstFailure() { return failures_.first(); }

void PosixFileLayer::forgetFailures() { failures_.forget(); }

std::unique_ptr<files::FileLayer::InPlace> PosixFileLayer::openInPlace(const Target& target,
                                                                       const std::string& name) {
  return noted(posix::openInPlace(folderOf(target), name));
}

std::optional<std::size_t> PosixFileLayer::readAt(InPlace& file, std::uint64_t offset,
                                                  std::span<std::uint8_t> buffer) {
  return noted(posixInPlace(file).readAt(offset, buffer));
}

std::optional<std::size_t> PosixFileLayer::writeAt(InPlace& file, std::uint64_t offset,
                                                   std::span<const std::uint8_t> bytes) {
  return noted(posixInPlace(file).writeAt(offset, bytes));
}

bool PosixFileLayer::syncInPlace(InPlace& file) { return noted(posixInPlace(file).sync()); }

files::FileLayer::HeldOff PosixFileLayer::keepOthersOff(Source& source) {
  return noted(takeLease(posixSource(source).file.get(), F_RDLCK));
}

// A write lease is granted only while no other descriptor has the file open,
// this process's own included: the engine has closed the source by now.
files::FileLayer::HeldOff PosixFileLayer::keepOthersOff(InPlace& file) {
  PosixInPlace& open = posixInPlace(file);
  HeldOff held = noted(takeLease(open.file.get(), F_WRLCK));
  if (held.result == files::OthersKept::Out && !open.takeIdentityAgain()) {
    return noted(HeldOff{files::OthersKept::Failed, nullptr});
  }
  return held;
}

bool PosixFileLayer::stillOursAlone(Hold& hold) { return static_cast<FileLease&>(hold).unbroken(); }

std::filesystem::path PosixFileLayer::journalFolder() const {
  return options_.journalFolder.empty() ? userJournalFolder() : options_.journalFolder;
}

files::FileLayer::MadeJournal PosixFileLayer::makeJournal(const std::string& name) {
  return noted(makeJournalFile(journalFolder(), name));
}

std::optional<std::vector<std::string>> PosixFileLayer::journalNames() {
  return noted(journalFileNames(journalFolder()));
}

std::unique_ptr<files::FileLayer::Journal> PosixFileLayer::openJournal(const std::string& name) {
  return openJournalFile(journalFolder(), name);
}

std::unique_ptr<files::FileLayer::Journal> PosixFileLayer::peekJournal(const std::string& name) {
  return peekJournalFile(journalFolder(), name);
}

std::optional<std::size_t> PosixFileLayer::readJournal(Journal& journal, std::uint64_t offset,
                                                       std::span<std::uint8_t> buffer) {
  return noted(posixJournal(journal).readAt(offset, buffer));
}

std::optional<std::size_t> PosixFileLayer::writeJournal(Journal& journal, std::uint64_t offset,
                                                        std::span<const std::uint8_t> bytes) {
  return noted(posixJournal(journal).writeAt(offset, bytes));
}

bool PosixFileLayer::syncJournal(Journal& journal) { return noted(posixJournal(journal).sync()); }

bool PosixFileLayer::removeJournal(std::unique_ptr<Journal> journal) {
  return noted(journal && posixJournal(*journal).remove());
}

std::vector<std::string> PosixFileLayer::namesBeside(const Target& target) {
  std::vector<std::string> names;
  if (systemCalls().listFolder(folderOf(target), &names) != 0) {
    names.clear();
  }
  return names;
}

void PosixFileLayer::removeIfStale(const Target& target, const std::string& name) {
  posix::removeIfStale(folderOf(target), name);
}

std::filesystem::path PosixFileLayer::currentDirectory() { return posix::currentDirectory(); }

bool PosixFileLayer::isRegularFile(const std::filesystem::path& path) {
  struct stat status {};
  return systemCalls().stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool PosixFileLayer::enterFolder(const std::filesystem::path& folder) {
  return systemCalls().chdir(folder.c_str()) == 0;
}

std::optional<std::vector<FolderEntry>> PosixFileLayer::listFolder(
    const std::filesystem::path& folder) {
  return posix::listFolder(folder);
}

EntryKind PosixFileLayer::entryKind(const std::filesystem::path& path) {
  return posix::entryKind(path);
}

std::optional<files::FileIdentity> PosixFileLayer::identityOfRegularFile(
    const std::filesystem::path& path) {
  struct stat status {};
  if (systemCalls().lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return identityFromStatus(status);
}

std::filesystem::path PosixFileLayer::programFile() { return posix::programFile(); }

}  // namespace byteshift::posix
