#include "files/win32/file_layer_win32.h"

#include <windows.h>

#include <algorithm>

#include "files/layer_failures.h"
#include "files/win32/extended_path_win32.h"
#include "files/win32/failure_reason_win32.h"
#include "files/win32/file_handle_win32.h"
#include "files/win32/file_identity_win32.h"
#include "files/win32/folder_entries_win32.h"
#include "files/win32/in_place_file_win32.h"
#include "files/win32/journal_file_win32.h"
#include "files/win32/random_bytes_win32.h"
#include "files/win32/rewrite_target_win32.h"
#include "files/win32/security_copy_win32.h"
#include "files/win32/source_file_win32.h"
#include "files/win32/stream_copy_win32.h"
#include "files/win32/target_checks_win32.h"
#include "files/win32/temp_file_win32.h"
#include "text/utf16.h"

namespace byteshift::win32 {
namespace {

// MAX_PATH counts the terminating zero: 259 characters is the longest
// working directory every program on the system can enter.
constexpr std::size_t kLongestPlainPath = MAX_PATH - 1;
// The longest path Windows takes anywhere, in UTF-16 units.
constexpr DWORD kLongestWidePath = 32767;

// The engine hands back only what this layer gave it.
const Win32Target& win32Target(const files::FileLayer::Target& target) {
  return static_cast<const Win32Target&>(target);
}

Win32Source& win32Source(files::FileLayer::Source& source) {
  return static_cast<Win32Source&>(source);
}

Win32Temp& win32Temp(files::FileLayer::Temp& temp) { return static_cast<Win32Temp&>(temp); }

Win32InPlace& win32InPlace(files::FileLayer::InPlace& file) {
  return static_cast<Win32InPlace&>(file);
}

Win32Journal& win32Journal(files::FileLayer::Journal& journal) {
  return static_cast<Win32Journal&>(journal);
}

// The full path of the file of that UTF-8 name beside the target.
std::optional<std::wstring> pathBeside(const files::FileLayer::Target& target,
                                       const std::string& name) {
  const std::optional<std::wstring> wide = text::utf16FromUtf8<std::wstring>(name);
  return wide ? std::optional(win32Target(target).beside(*wide)) : std::nullopt;
}

bool isMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

files::FileLayer::OpenedToRead Win32FileLayer::openToRead(const std::filesystem::path& path) {
  const std::optional<std::wstring> extended = extendedPath(calls_, path.wstring());
  if (!extended) {
    return {ReadStatus::Failed, nullptr};
  }
  OpenedSource opened = openSourceFile(calls_, *extended);
  if (!opened.source) {
    return {isMissingError(opened.openError) ? ReadStatus::Missing : ReadStatus::Failed, nullptr};
  }
  return {ReadStatus::Complete, std::move(opened.source)};
}

std::unique_ptr<files::FileLayer::Target> Win32FileLayer::openTarget(
    const std::filesystem::path& path, files::MissingFile missing) {
  return noted(openRewriteTarget(calls_, path, missing));
}

std::unique_ptr<files::FileLayer::Source> Win32FileLayer::openSource(const Target& target) {
  OpenedSource opened = openSourceFile(calls_, win32Target(target).file);
  if (!opened.source || !rewritableOrSaysWhy(opened.source->attributes)) {
    return noted(std::unique_ptr<Source>());
  }
  return std::move(opened.source);
}

std::optional<std::size_t> Win32FileLayer::read(Source& source, std::span<std::uint8_t> buffer) {
  return noted(win32Source(source).read(calls_, buffer));
}

std::optional<files::FileIdentity> Win32FileLayer::identityOf(Source& source) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> information =
      noted(diskFileInformation(calls_, win32Source(source).file.get()));
  return information ? std::optional(identityFrom(*information)) : std::nullopt;
}

bool Win32FileLayer::close(std::unique_ptr<Source> source) {
  return noted(source && win32Source(*source).file.close());
}

std::optional<files::FileIdentity> Win32FileLayer::identityOfName(const Target& target) {
  const LookedAt looked = lookAt(calls_, win32Target(target).file);
  if (!looked.information) {
    failures_.note(failureReasonOf(looked.openError));
    return std::nullopt;
  }
  return identityFrom(*looked.information);
}

std::optional<std::uint64_t> Win32FileLayer::freeSpace(const Target& target) {
  // With its separator: a share's root is named so.
  const std::wstring where = win32Target(target).beside(L"");
  ULARGE_INTEGER available{};
  if (!noted(calls_.getFreeSpace(where.c_str(), &available) != FALSE)) {
    return std::nullopt;
  }
  return available.QuadPart;
}

// A temp's name must fit in one name of the file system, and its whole
// "\\?\" path within what the calls take. UTF-8 takes at least as many bytes
// as UTF-16 takes units for any name, so a budget in units holds for the
// bytes too.
std::size_t Win32FileLayer::longestTempName(const Target& target) {
  const std::size_t folderPart = win32Target(target).beside(L"").size();
  return folderPart < kLongestExtendedPath
             ? std::min(kLongestComponent, kLongestExtendedPath - folderPart)
             : 0;
}

void Win32FileLayer::fillRandom(std::span<std::uint8_t> bytes) { win32::fillRandom(calls_, bytes); }

// Windows has no files without a name; delete-on-close does the same work.
files::FileLayer::MadeTemp Win32FileLayer::makeNamelessTemp(const Target& /*target*/) {
  return {files::TempMade::Unsupported, nullptr};
}

files::FileLayer::MadeTemp Win32FileLayer::makeNamedTemp(const Target& target,
                                                         const std::string& name) {
  const std::optional<std::wstring> wide = text::utf16FromUtf8<std::wstring>(name);
  if (!wide) {
    return {files::TempMade::Failed, nullptr};
  }
  return noted(Win32Temp::create(calls_, win32Target(target).beside(*wide)));
}

// Every temp here has its name from the start.
files::TempMade Win32FileLayer::nameTemp(Temp& /*temp*/, const std::string& /*name*/) {
  return files::TempMade::Failed;
}

std::optional<std::size_t> Win32FileLayer::write(Temp& temp, std::span<const std::uint8_t> bytes) {
  return noted(win32Temp(temp).write(bytes));
}

// Windows writes back on its own; the flush before the rename waits for it.
void Win32FileLayer::startWriteback(Temp& /*temp*/, std::uint64_t /*offset*/,
                                    std::uint64_t /*length*/) {}

// The streams first: the DACL given next may keep even this process from
// opening the temp again. The attributes go through the temp's own handle.
bool Win32FileLayer::carryOverMetadata(Temp& temp, const Target& target) {
  const Win32Target& win32 = win32Target(target);
  Win32Temp& copy = win32Temp(temp);
  if (win32.existing && !noted(copy.whileOpenableByName([&] {
        return copyNamedStreams(calls_, win32.file, copy.path()) &&
               copySecurity(calls_, win32.file, copy.path());
      }))) {
    return false;
  }
  return noted(copy.setCreationTimeAndAttributes(win32.existing ? &win32.created : nullptr,
                                                 carriedAttributes(win32.attributes)));
}

bool Win32FileLayer::sync(Temp& temp) { return noted(win32Temp(temp).flush()); }

bool Win32FileLayer::othersAllowWriting(const Target& target) {
  return noted(win32::othersAllowWriting(calls_, win32Target(target).file));
}

// Each rename is written through as MoveFileExW returns
// (MOVEFILE_WRITE_THROUGH), so a deferred folder sync changes nothing here.
bool Win32FileLayer::install(Temp& temp, const Target& target, files::FolderSync /*folderSync*/) {
  return noted(win32Temp(temp).install(win32Target(target).file));
}

// Nothing is left to do: every rename in the folder was written through as
// it was made (install). Windows has no sync of a folder that an ordinary
// user may call: FlushFileBuffers makes a folder's entries durable only
// through a handle to the whole volume, which takes an administrator.
bool Win32FileLayer::syncFolder(const std::filesystem::path& /*folder*/) { return true; }

FailureReason Win32FileLayer::firstFailure() { return failures_.first(); }

void Win32FileLayer::forgetFailures() { failures_.forget(); }

std::unique_ptr<files::FileLayer::InPlace> Win32FileLayer::openInPlace(const Target& target,
                                                                       const std::string& name) {
  const std::optional<std::wstring> path = pathBeside(target, name);
  return noted(path ? win32::openInPlace(calls_, *path) : nullptr);
}

std::optional<std::size_t> Win32FileLayer::readAt(InPlace& file, std::uint64_t offset,
                                                  std::span<std::uint8_t> buffer) {
  return noted(readFileAt(calls_, win32InPlace(file).file.get(), offset, buffer));
}

std::optional<std::size_t> Win32FileLayer::writeAt(InPlace& file, std::uint64_t offset,
                                                   std::span<const std::uint8_t> bytes) {
  return noted(writeFileAt(calls_, win32InPlace(file).file.get(), offset, bytes));
}

bool Win32FileLayer::syncInPlace(InPlace& file) {
  return noted(calls_.flushFile(win32InPlace(file).file.get()) != FALSE);
}

// The share modes that the source and the in-place file are opened with
// (FILE_SHARE_READ alone) keep other writers out from each open to its
// close; nothing more is taken, and no opener waits.
files::FileLayer::HeldOff Win32FileLayer::keepOthersOff(Source& /*source*/) {
  return {files::OthersKept::Out, std::make_unique<Hold>()};
}

files::FileLayer::HeldOff Win32FileLayer::keepOthersOff(InPlace& /*file*/) {
  return {files::OthersKept::Out, std::make_unique<Hold>()};
}

bool Win32FileLayer::stillOursAlone(Hold& /*hold*/) { return true; }

// Empty when there is none; nothing when there is one that cannot be named
// in whole, which must not pass for none: a dead command's journal may be
// in it.
std::optional<std::filesystem::path> Win32FileLayer::journalFolder() {
  const std::filesystem::path folder =
      options_.journalFolder.empty() ? userJournalFolder(calls_) : options_.journalFolder;
  if (folder.empty()) {
    return std::filesystem::path();
  }
  const std::optional<std::wstring> extended = extendedPath(calls_, folder.wstring());
  return extended ? std::optional<std::filesystem::path>(*extended) : std::nullopt;
}

files::FileLayer::MadeJournal Win32FileLayer::makeJournal(const std::string& name) {
  const std::optional<std::filesystem::path> folder = journalFolder();
  return noted(folder ? makeJournalFile(calls_, *folder, name)
                      : MadeJournal{files::TempMade::Failed, nullptr});
}

std::optional<std::vector<std::string>> Win32FileLayer::journalNames() {
  const std::optional<std::filesystem::path> folder = journalFolder();
  return noted(folder ? journalFileNames(calls_, *folder) : std::nullopt);
}

std::unique_ptr<files::FileLayer::Journal> Win32FileLayer::openJournal(const std::string& name) {
  const std::optional<std::filesystem::path> folder = journalFolder();
  return folder ? openJournalFile(calls_, *folder, name) : nullptr;
}

std::unique_ptr<files::FileLayer::Journal> Win32FileLayer::peekJournal(const std::string& name) {
  const std::optional<std::filesystem::path> folder = journalFolder();
  return folder ? peekJournalFile(calls_, *folder, name) : nullptr;
}

std::optional<std::size_t> Win32FileLayer::readJournal(Journal& journal, std::uint64_t offset,
                                                       std::span<std::uint8_t> buffer) {
  return noted(win32Journal(journal).readAt(offset, buffer));
}

std::optional<std::size_t> Win32FileLayer::writeJournal(Journal& journal, std::uint64_t offset,
                                                        std::span<const std::uint8_t> bytes) {
  return noted(win32Journal(journal).writeAt(offset, bytes));
}

bool Win32FileLayer::syncJournal(Journal& journal) { return noted(win32Journal(journal).sync()); }

bool Win32FileLayer::removeJournal(std::unique_ptr<Journal> journal) {
  return noted(journal && win32Journal(*journal).remove());
}

std::vector<std::string> Win32FileLayer::namesBeside(const Target& target) {
  return fileNamesIn(calls_, win32Target(target).folder);
}

void Win32FileLayer::removeIfStale(const Target& target, const std::string& name) {
  if (const std::optional<std::wstring> wide = text::utf16FromUtf8<std::wstring>(name)) {
    deleteUnlessOpen(calls_, win32Target(target).beside(*wide));
  }
}

// Grown to what it asks for; without the prefix when it was entered with one.
std::filesystem::path Win32FileLayer::currentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        calls_.getCurrentDirectory(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) {
      return {};
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return withoutExtendedPrefix(buffer);
    }
    if (length == buffer.size() || length > kLongestExtendedPath + 1) {
      return {};
    }
    buffer.resize(length);
  }
}

// Not std::filesystem: its operations would import dozens of functions the
// Windows 7 list does not have.
bool Win32FileLayer::isRegularFile(const std::filesystem::path& path) {
  const std::optional<std::wstring> extended = extendedPath(calls_, path.wstring());
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!extended || calls_.getFileAttributes(extended->c_str(), &data) == FALSE) {
    return false;
  }
  return (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// In the plain form, and only where it fits: the open-file dialog starts in
// the working directory, and other programs read it as they read any path.
// A folder past MAX_PATH is not entered, and the files in it are still named
// in full: Windows keeps the working directory within MAX_PATH unless long
// paths are switched on for the whole system, and Wine takes such a folder
// but then faults in the next thread the program starts.
bool Win32FileLayer::enterFolder(const std::filesystem::path& folder) {
  const std::optional<std::wstring> extended = extendedPath(calls_, folder.wstring());
  if (!extended) {
    return false;
  }
  const std::wstring plain = withoutExtendedPrefix(*extended);
  return plain.size() < kLongestPlainPath && calls_.setCurrentDirectory(plain.c_str()) != FALSE;
}

std::optional<std::vector<FolderEntry>> Win32FileLayer::listFolder(
    const std::filesystem::path& folder) {
  return listFolderEntries(calls_, folder);
}

EntryKind Win32FileLayer::entryKind(const std::filesystem::path& path) {
  return entryKindOf(calls_, path);
}

// Opened for its attributes only, so that no holder's sharing keeps it out,
// and on the reparse point itself, so that a link is never followed.
std::optional<files::FileIdentity> Win32FileLayer::identityOfRegularFile(
    const std::filesystem::path& path) {
  const std::optional<std::wstring> extended = extendedPath(calls_, path.wstring());
  if (!extended) {
    return std::nullopt;
  }
  const FileHandle file = openFile(calls_, *extended, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (!file.valid()) {
    return std::nullopt;
  }
  const std::optional<BY_HANDLE_FILE_INFORMATION> information =
      diskFileInformation(calls_, file.get());
  constexpr DWORD kNotRegular =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if (!information || (information->dwFileAttributes & kNotRegular) != 0) {
    return std::nullopt;
  }
  return identityFrom(*information);
}

std::filesystem::path Win32FileLayer::programFile() {
  // Windows cuts a path that does not fit, and says so only by filling the
  // whole buffer.
  // The last buffer tried is the first one past the longest path.
  for (DWORD size = MAX_PATH; size / 2 <= kLongestWidePath; size *= 2) {
    std::wstring buffer(size, L'\0');
    const DWORD length = calls_.getModuleFileName(buffer.data(), size);
    if (length == 0) {
      return {};
    }
    if (length < size) {
      buffer.resize(length);
      return buffer;
    }
  }
  return {};
}

}  // namespace byteshift::win32
