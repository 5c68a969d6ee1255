#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/file_services.h"

namespace byteshift::files {

// What tells one file from another, and a file from itself after a change:
// the volume and the file's number on it (device and inode, or volume serial
// and file index), its size and its last-write time in the platform's ticks,
// and how many names (hard links) it has.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;
  std::uint64_t links = 1;

  bool operator==(const FileIdentity&) const = default;
  bool sameFileAs(const FileIdentity& other) const {
    return volume == other.volume && index == other.index;
  }
};

// A listing's stamp of the file: what rewriteFile compares before it starts.
inline FileStamp stampOf(const FileIdentity& identity) {
  return {identity.volume, identity.index, identity.size, identity.modified};
}

enum class MissingFile { Refuse, Create };

// Whether an install makes its folder durable at once, or leaves that to one
// syncFolder after the folder's last rename (docs/RELIABILITY.md).
enum class FolderSync { Now, Deferred };

// The reason of the first failure a layer met since it was last forgotten.
// A later failure, such as one of the cleanup after it, never replaces it.
// Atomic, as the settings file's write may run on another thread than a
// rewrite.
class FirstFailure {
 public:
  void note(FailureReason reason) {
    FailureReason none = FailureReason::None;
    first_.compare_exchange_strong(none, reason);
  }
  FailureReason first() const { return first_.load(); }
  void forget() { first_.store(FailureReason::None); }

 private:
  std::atomic<FailureReason> first_{FailureReason::None};
};

// How making a temp went.
enum class TempMade {
  Made,
  NameTaken,    // a file of that name is there already; another name may do
  Unsupported,  // this file system cannot make a temp of this kind
  Failed,
};

// How far the platform keeps other programs off a file that a command works
// on.
enum class OthersKept {
  Out,          // until the command lets go; one that opens the file meanwhile waits
  InUse,        // another program has it open in a way that would be kept out
  Unsupported,  // the platform, the file system or the user's rights keep no one out
  Failed,
};

// The platform's part of file access: small calls that do one thing each and
// decide nothing. When to read, what must still match before a replace, how
// temps are named and which are stale, when to sync and when to stop: all
// that is the engine's (files/rewrite_engine.h). Each call reports failure by
// its result and never throws; each platform sends every system call it makes
// through a table that a test can fail or delay.
class FileLayer {
 public:
  // The file a rewrite replaces, found and judged replaceable by the platform
  // (symlinks followed, permissions, attributes, a writable folder).
  class Target {
   public:
    virtual ~Target() = default;
    // Its name in its folder, in UTF-8: what temp names are made from.
    std::string name;
    // What the name held when it was checked; nothing for a file still to be
    // created.
    std::optional<FileIdentity> existing;
    // Its whole path from the root, in UTF-8, every symlink followed: what
    // finds it again from a journal. Empty when the platform cannot tell.
    std::string path;
  };

  // A file open for reading. Closed when it goes.
  class Source {
   public:
    virtual ~Source() = default;
    // As it was when opened.
    FileIdentity identity;
  };

  // A copy in the making beside a target, held by this process for its whole
  // life so that a sweep never takes it for a stale one. Removed when it
  // goes, unless it has been installed.
  class Temp {
   public:
    virtual ~Temp() = default;
  };

  // A file open to be read and written where it is, at given offsets: the
  // way a file with more than one name, or one whose disk has no room for a
  // copy, is rewritten. Another of our commands is kept out everywhere;
  // other writers where the platform can (keepOthersOff).
  class InPlace {
   public:
    virtual ~InPlace() = default;
    // As it was when opened.
    FileIdentity identity;
  };

  // A journal file open to be read and written, held while it lives.
  class Journal {
   public:
    virtual ~Journal() = default;
  };

  struct MadeJournal {
    TempMade result = TempMade::Failed;
    std::unique_ptr<Journal> journal;
  };

  // What keeps other programs off a file from when it is taken until it
  // goes, where the platform can even once the source or the in-place file
  // it was taken on is closed.
  class Hold {
   public:
    virtual ~Hold() = default;
  };

  struct HeldOff {
    OthersKept result = OthersKept::Failed;
    std::unique_ptr<Hold> hold;  // set when Out
  };

  struct MadeTemp {
    TempMade result = TempMade::Failed;
    std::unique_ptr<Temp> temp;
  };

  struct OpenedToRead {
    ReadStatus status = ReadStatus::Failed;  // Complete once it is open
    std::unique_ptr<Source> source;
  };

  virtual ~FileLayer() = default;

  // A regular file opened for reading, other writers kept out where the
  // platform can. Missing only when there is no such file.
  virtual OpenedToRead openToRead(const std::filesystem::path& path) = 0;

  // The file at path, if a rewrite may replace it (or, with Create, make it).
  virtual std::unique_ptr<Target> openTarget(const std::filesystem::path& path,
                                             MissingFile missing) = 0;
  // The target's file opened for reading, other writers kept out where the
  // platform can, with a hint that it is read from start to end.
  virtual std::unique_ptr<Source> openSource(const Target& target) = 0;
  // Up to buffer.size() bytes from where the last read ended; 0 at the end.
  virtual std::optional<std::size_t> read(Source& source, std::span<std::uint8_t> buffer) = 0;
  // What the open file is now.
  virtual std::optional<FileIdentity> identityOf(Source& source) = 0;
  // Closes it; false when the close failed.
  virtual bool close(std::unique_ptr<Source> source) = 0;
  // What the target's name holds now; nothing when it holds no file.
  virtual std::optional<FileIdentity> identityOfName(const Target& target) = 0;
  // Bytes that this process may still write in the target's folder.
  virtual std::optional<std::uint64_t> freeSpace(const Target& target) = 0;

  // The longest temp name, in UTF-8 bytes, that the target's folder takes.
  virtual std::size_t longestTempName(const Target& target) = 0;
  // Unpredictable bytes where the system has them; distinct ones otherwise.
  virtual void fillRandom(std::span<std::uint8_t> bytes) = 0;
  // A temp with no name in the target's folder, where the file system has
  // such files, so that a crash leaves nothing behind.
  virtual MadeTemp makeNamelessTemp(const Target& target) = 0;
  // A new, private temp of this name in the target's folder; never an
  // existing file.
  virtual MadeTemp makeNamedTemp(const Target& target, const std::string& name) = 0;
  // Gives a nameless temp this name. NameTaken when the name is in use.
  virtual TempMade nameTemp(Temp& temp, const std::string& name) = 0;
  // Appends up to bytes.size() bytes; how many it took.
  virtual std::optional<std::size_t> write(Temp& temp, std::span<const std::uint8_t> bytes) = 0;
  // Starts writing this range to the disk, without waiting; may do nothing.
  virtual void startWriteback(Temp& temp, std::uint64_t offset, std::uint64_t length) = 0;
  // Gives the temp what the replaced file keeps (owner and mode; creation
  // time and attributes), or what a new file gets.
  virtual bool carryOverMetadata(Temp& temp, const Target& target) = 0;
  // Waits until the temp's bytes and metadata are on the disk.
  virtual bool sync(Temp& temp) = 0;
  // False while another program holds the target open against writers.
  virtual bool othersAllowWriting(const Target& target) = 0;
  // Puts the named temp in the target's place in one rename, and with Now
  // makes the folder durable; afterwards the temp is no longer removed.
  virtual bool install(Temp& temp, const Target& target, FolderSync folderSync) = 0;
  // Makes every rename done in the folder so far durable.
  virtual bool syncFolder(const std::filesystem::path& folder) = 0;

  // The file of this name in the target's folder (a symlink not followed), if
  // it is a regular file that may be rewritten where it is.
  virtual std::unique_ptr<InPlace> openInPlace(const Target& target, const std::string& name) = 0;
  // Up to buffer.size() bytes from offset; 0 at the end.
  virtual std::optional<std::size_t> readAt(InPlace& file, std::uint64_t offset,
                                            std::span<std::uint8_t> buffer) = 0;
  // Up to bytes.size() bytes at offset; how many it took.
  virtual std::optional<std::size_t> writeAt(InPlace& file, std::uint64_t offset,
                                             std::span<const std::uint8_t> bytes) = 0;
  // Waits until what was written in place is on the disk.
  virtual bool syncInPlace(InPlace& file) = 0;

  // Other programs kept off the file for the whole command: Windows' share
  // modes do it from each open to its close; on Linux a lease does it from
  // here until the hold goes. Other writers are kept off the source's file;
  // readers may still open it.
  virtual HeldOff keepOthersOff(Source& source) = 0;
  // Other writers kept off the file open in place (on Linux every other
  // opener), whose identity is then taken anew, so that a change made just
  // before is seen.
  virtual HeldOff keepOthersOff(InPlace& file) = 0;
  // False once another program waits to open the held file, or when that can
  // no longer be told: the command then stops, and lets go once the file is
  // wholly old again.
  virtual bool stillOursAlone(Hold& hold) = 0;

  // The journals of this user's in-place rewrites, in a folder that only this
  // user may write (docs/RELIABILITY.md): what finishes or undoes a rewrite
  // that a kill or a power cut left half done, through any of the file's
  // names. Each is held by the process that made or opened it, for as long
  // as it lives, so that no other command takes it for a dead one's.
  //
  // A new journal of this name, private to this user; never an existing
  // file. Its folder is made if missing.
  virtual MadeJournal makeJournal(const std::string& name) = 0;
  // The names in the journals' folder: none when there is no such folder,
  // or when it is not this user's alone (no journal there can be trusted);
  // nothing when it cannot be read, as a journal of any file may be there.
  virtual std::optional<std::vector<std::string>> journalNames() = 0;
  // The named journal open to read and write, only if this user's own
  // command made it: a regular file with one link, owned by this user, in a
  // folder that only this user may write, and held by no living process.
  // Nothing otherwise, and then it is left as it is.
  virtual std::unique_ptr<Journal> openJournal(const std::string& name) = 0;
  // The named journal open only to be read, if it is a regular file, with
  // none of openJournal's checks: what tells whose file a journal that
  // openJournal refused is of, so that no command works on that file while
  // it is there. Nothing from it is ever written into a file.
  virtual std::unique_ptr<Journal> peekJournal(const std::string& name) = 0;
  // Up to buffer.size() bytes from offset; 0 at the end.
  virtual std::optional<std::size_t> readJournal(Journal& journal, std::uint64_t offset,
                                                 std::span<std::uint8_t> buffer) = 0;
  // Up to bytes.size() bytes at offset; how many it took.
  virtual std::optional<std::size_t> writeJournal(Journal& journal, std::uint64_t offset,
                                                  std::span<const std::uint8_t> bytes) = 0;
  // Waits until what was written into the journal is on the disk.
  virtual bool syncJournal(Journal& journal) = 0;
  // Removes the journal, and makes its folder durable.
  virtual bool removeJournal(std::unique_ptr<Journal> journal) = 0;

  // The names in the target's folder, in UTF-8.
  virtual std::vector<std::string> namesBeside(const Target& target) = 0;
  // Removes the named file beside the target unless a living process holds it
  // as its temp. Only called for names that are temps' names.
  virtual void removeIfStale(const Target& target, const std::string& name) = 0;

  // Why the first call that failed since forgetFailures failed, sorted from
  // the platform's error (None when none has): what tells a batch's summary
  // why a file was left. A call that fails only by its result (a hold that
  // others keep, a name taken, a kind of temp the disk lacks) notes nothing
  // but InUse, and only for a hold refused.
  virtual FailureReason firstFailure() = 0;
  virtual void forgetFailures() = 0;

  // The process working directory, or an empty path if it cannot be told.
  virtual std::filesystem::path currentDirectory() = 0;
  // A regular file there, a symlink followed.
  virtual bool isRegularFile(const std::filesystem::path& path) = 0;
  // Makes folder the working directory; false, and it stays, when it cannot.
  virtual bool enterFolder(const std::filesystem::path& folder) = 0;

  // The folder's entries, a link never followed (FileServices::listFolder).
  virtual std::optional<std::vector<FolderEntry>> listFolder(
      const std::filesystem::path& folder) = 0;
  // What is at path, a link not followed; Other when nothing is there.
  virtual EntryKind entryKind(const std::filesystem::path& path) = 0;
  // What the regular file at path is, a link in its last component not
  // followed; nothing for anything else.
  virtual std::optional<FileIdentity> identityOfRegularFile(const std::filesystem::path& path) = 0;
  // The running executable; empty when it cannot be told.
  virtual std::filesystem::path programFile() = 0;
};

}  // namespace byteshift::files
