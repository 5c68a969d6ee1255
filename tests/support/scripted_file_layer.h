#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_layer.h"

namespace byteshift::testing {

// A path's name as the engine's layers give names: UTF-8 on every platform.
inline std::string utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

// The path of a UTF-8 name, whatever the platform's narrow code page.
inline std::filesystem::path pathOfName(std::string_view name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// One folder of files in memory under the engine, with every call of the
// layer recorded by name so that a test can fail any one of them, or act
// just before it as another program would. Paths are bare names.
class ScriptedFileLayer final : public files::FileLayer {
 public:
  struct File {
    Bytes bytes;
    std::uint64_t index = 0;
    std::uint64_t modified = 0;
    bool isTemp = false;  // a temp or a backup
    std::uint64_t links = 1;
  };

  // The folder as another program sees it: every named file.
  std::map<std::string, File> folder;
  // Temps that a living command holds: a sweep leaves them.
  std::set<std::string> heldByOthers;
  // Every call, in order, by name ("openTarget", "read", ...).
  std::vector<std::string> calls;
  // Nameless temps fail as Unsupported, as on file systems without them.
  bool namelessUnsupported = false;
  // What keeping others off the file answers, unless the call is failed
  // (InUse then).
  files::OthersKept othersKept = files::OthersKept::Out;
  // The layer answers this as the folder's free space.
  std::uint64_t freeSpaceBytes = std::uint64_t{1} << 40;
  // Random bytes come from this counter, so names repeat when it is reset.
  std::uint8_t nextRandom = 0;
  // The stamp a listing would take of the named file now.
  FileStamp stampOf(const std::string& name) const {
    return files::stampOf(identity(folder.at(name)));
  }
  // Folders beside the files, by name: not regular files, and they can be
  // entered.
  std::set<std::string> subfolders;
  // What currentDirectory answers; enterFolder changes it.
  std::filesystem::path workingDirectory = "scripted";

  // This user's journals, by name, as another command sees them.
  struct JournalBytes {
    Bytes bytes;
    Bytes durable;         // what its last sync put on the disk
    bool foreign = false;  // not this user's: openJournal refuses it
  };
  std::map<std::string, JournalBytes> journals;
  // Journals that a living command holds: openJournal leaves them.
  std::set<std::string> journalsHeldByOthers;

  // A power cut just after this call (counting from 1): it and every call
  // before it took effect, and none after it does, until powerCut() throws
  // away what no sync made durable.
  std::optional<std::size_t> cutAfterCall;
  // Whether a power cut tears what was written since the last sync, sector
  // by sector of this many bytes, keeping every other one (the even ones),
  // as a disk may leave it; otherwise all of it is lost.
  std::optional<std::size_t> tearSectors;

  void putFile(const std::string& name, Bytes bytes, std::uint64_t links = 1) {
    folder[name] = File{std::move(bytes), ++lastIndex_, ++clock_, false, links};
    makeDurable(name);
  }

  // What the disk holds after a power cut: each name that a folder sync
  // made durable, with the bytes its file last synced; every journal with
  // the bytes it last synced. Calls work again afterwards.
  void powerCut() {
    std::map<std::string, File> after;
    std::map<std::uint64_t, Bytes> written;
    for (const auto& [name, file] : folder) {
      written[file.index] = file.bytes;
    }
    for (const auto& [name, index] : durableNames_) {
      File file = files_.at(index);
      file.bytes = written.count(index) != 0 ? torn(durableBytes_[index], written[index])
                                             : durableBytes_[index];
      after[name] = std::move(file);
    }
    folder = std::move(after);
    for (auto it = journals.begin(); it != journals.end();) {
      if (durableJournals_.count(it->first) == 0) {
        it = journals.erase(it);
      } else {
        it->second.bytes = torn(it->second.durable, it->second.bytes);
        ++it;
      }
    }
    opened_.clear();
    cutAfterCall.reset();
    tearSectors.reset();
    failNthCall.reset();
    calls.clear();
    seen_.clear();
  }
  // Another program saves its own file of that name by a rename over it.
  void replaceByOther(const std::string& name, Bytes bytes) { putFile(name, std::move(bytes)); }
  // Another program writes into the file where it is.
  void editInPlace(const std::string& name, std::size_t at, std::uint8_t value) {
    File& file = folder.at(name);
    file.bytes.at(at) = value;
    file.modified = ++clock_;
  }
  void resize(const std::string& name, std::size_t size) {
    File& file = folder.at(name);
    file.bytes.resize(size, 0x5a);
    file.modified = ++clock_;
  }

  // Fails the nth call of the run, counting from 1.
  std::optional<std::size_t> failNthCall;
  // The reason the layer notes for that failed call, as a platform's error
  // would tell it.
  FailureReason failedCallReason = FailureReason::Unreadable;
  // Folders synced by syncFolder, in order.
  std::vector<std::filesystem::path> syncedFolders;
  // Runs action once, just before the given occurrence (from 1) of the call.
  void before(std::string call, std::function<void()> action, int occurrence = 1) {
    actions_.push_back({std::move(call), occurrence, std::move(action)});
  }

  std::vector<std::string> tempNames() const {
    std::vector<std::string> names;
    for (const auto& [name, file] : folder) {
      if (file.isTemp) {
        names.push_back(name);
      }
    }
    return names;
  }
  // Temps made and not yet gone, named or not.
  int liveTemps() const { return liveTemps_; }
  // Holds that keep others off the file, taken and not yet let go.
  int liveHolds() const { return liveHolds_; }

  OpenedToRead openToRead(const std::filesystem::path& path) override {
    if (!enter("openToRead")) {
      return {ReadStatus::Failed, nullptr};
    }
    const auto found = folder.find(utf8Name(path));
    if (found == folder.end()) {
      return {ReadStatus::Missing, nullptr};
    }
    return {ReadStatus::Complete, openFile(found->first)};
  }

  std::unique_ptr<Target> openTarget(const std::filesystem::path& path,
                                     files::MissingFile missing) override {
    if (!enter("openTarget")) {
      return nullptr;
    }
    auto target = std::make_unique<Target>();
    target->name = utf8Name(path);
    target->path = target->name;
    const auto found = folder.find(target->name);
    if (found != folder.end()) {
      target->existing = identity(found->second);
    } else if (missing == files::MissingFile::Refuse) {
      failures_.note(FailureReason::Gone);
      return nullptr;
    }
    return target;
  }

  std::unique_ptr<Source> openSource(const Target& target) override {
    if (!enter("openSource") || folder.count(target.name) == 0) {
      return nullptr;
    }
    return openFile(target.name);
  }

  std::optional<std::size_t> read(Source& source, std::span<std::uint8_t> buffer) override {
    if (!enter("read")) {
      return std::nullopt;
    }
    auto& open = static_cast<OpenFile&>(source);
    const Bytes& bytes = open.file->bytes;
    const std::size_t got =
        open.position >= bytes.size() ? 0 : std::min(buffer.size(), bytes.size() - open.position);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(open.position), got, buffer.begin());
    open.position += got;
    return got;
  }

  std::optional<files::FileIdentity> identityOf(Source& source) override {
    if (!enter("identityOf")) {
      return std::nullopt;
    }
    return identity(*static_cast<OpenFile&>(source).file);
  }

  bool close(std::unique_ptr<Source> /*source*/) override { return enter("close"); }

  std::optional<files::FileIdentity> identityOfName(const Target& target) override {
    if (!enter("identityOfName")) {
      return std::nullopt;
    }
    const auto found = folder.find(target.name);
    if (found == folder.end()) {
      failures_.note(FailureReason::Gone);
      return std::nullopt;
    }
    return identity(found->second);
  }

  std::optional<std::uint64_t> freeSpace(const Target& /*target*/) override {
    if (!enter("freeSpace")) {
      return std::nullopt;
    }
    return freeSpaceBytes;
  }

  std::size_t longestTempName(const Target& /*target*/) override {
    static_cast<void>(enter("longestTempName"));
    return 255;
  }

  void fillRandom(std::span<std::uint8_t> bytes) override {
    static_cast<void>(enter("fillRandom"));
    for (std::uint8_t& byte : bytes) {
      byte = nextRandom++;
    }
  }

  MadeTemp makeNamelessTemp(const Target& /*target*/) override {
    if (!enter("makeNamelessTemp")) {
      return {files::TempMade::Failed, nullptr};
    }
    if (namelessUnsupported) {
      return {files::TempMade::Unsupported, nullptr};
    }
    return {files::TempMade::Made, std::make_unique<TempCopy>(*this, std::string())};
  }

  MadeTemp makeNamedTemp(const Target& /*target*/, const std::string& name) override {
    if (!enter("makeNamedTemp")) {
      return {files::TempMade::Failed, nullptr};
    }
    if (folder.count(name) != 0) {
      return {files::TempMade::NameTaken, nullptr};
    }
    folder[name] = File{{}, ++lastIndex_, ++clock_, true};
    files_[lastIndex_] = folder[name];
    return {files::TempMade::Made, std::make_unique<TempCopy>(*this, name)};
  }

  files::TempMade nameTemp(Temp& temp, const std::string& name) override {
    if (!enter("nameTemp")) {
      return files::TempMade::Failed;
    }
    if (folder.count(name) != 0) {
      return files::TempMade::NameTaken;
    }
    auto& copy = static_cast<TempCopy&>(temp);
    folder[name] = File{std::move(copy.unnamed), ++lastIndex_, ++clock_, true};
    files_[lastIndex_] = folder[name];
    durableBytes_[lastIndex_] = copy.synced;
    copy.name = name;
    return files::TempMade::Made;
  }

  std::optional<std::size_t> write(Temp& temp, std::span<const std::uint8_t> bytes) override {
    if (!enter("write")) {
      return std::nullopt;
    }
    Bytes& into = static_cast<TempCopy&>(temp).bytes();
    into.insert(into.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }

  void startWriteback(Temp& /*temp*/, std::uint64_t /*offset*/, std::uint64_t /*length*/) override {
    static_cast<void>(enter("startWriteback"));
  }
  bool carryOverMetadata(Temp& /*temp*/, const Target& /*target*/) override {
    return enter("carryOverMetadata");
  }
  bool sync(Temp& temp) override {
    if (!enter("sync")) {
      return false;
    }
    auto& copy = static_cast<TempCopy&>(temp);
    copy.synced = copy.bytes();
    if (!copy.name.empty()) {
      // A file's sync takes its own name to the disk too, as a journaling
      // file system's commit does.
      const std::uint64_t index = folder.at(copy.name).index;
      durableBytes_[index] = copy.synced;
      durableNames_[copy.name] = index;
      files_[index] = folder.at(copy.name);
    }
    return true;
  }
  bool othersAllowWriting(const Target& /*target*/) override { return enter("othersAllowWriting"); }

  bool install(Temp& temp, const Target& target, files::FolderSync folderSync) override {
    auto& copy = static_cast<TempCopy&>(temp);
    if (!enter("install") || copy.name.empty()) {
      return false;
    }
    File file = std::move(folder.at(copy.name));
    folder.erase(copy.name);
    file.isTemp = false;
    file.modified = ++clock_;
    folder[target.name] = std::move(file);
    copy.name.clear();
    copy.installed = true;
    if (folderSync == files::FolderSync::Now) {
      makeFolderDurable();
    }
    return true;
  }

  // Every name as it is now lasts, with what its file last synced.
  bool syncFolder(const std::filesystem::path& path) override {
    if (!enter("syncFolder")) {
      return false;
    }
    syncedFolders.push_back(path);
    makeFolderDurable();
    return true;
  }

  std::unique_ptr<InPlace> openInPlace(const Target& /*target*/, const std::string& name) override {
    const auto found = folder.find(name);
    if (!enter("openInPlace") || found == folder.end()) {
      return nullptr;
    }
    auto file = std::make_unique<InPlaceFile>();
    file->name = name;
    file->index = found->second.index;
    file->identity = identity(found->second);
    return file;
  }

  std::optional<std::size_t> readAt(InPlace& file, std::uint64_t offset,
                                    std::span<std::uint8_t> buffer) override {
    File* found = enter("readAt") ? fileOf(file) : nullptr;
    if (found == nullptr) {
      return std::nullopt;
    }
    return copyOut(found->bytes, offset, buffer);
  }

  std::optional<std::size_t> writeAt(InPlace& file, std::uint64_t offset,
                                     std::span<const std::uint8_t> bytes) override {
    File* found = enter("writeAt") ? fileOf(file) : nullptr;
    if (found == nullptr) {
      return std::nullopt;
    }
    found->modified = ++clock_;
    return copyIn(found->bytes, offset, bytes);
  }

  bool syncInPlace(InPlace& file) override {
    File* found = enter("syncInPlace") ? fileOf(file) : nullptr;
    if (found == nullptr) {
      return false;
    }
    durableBytes_[found->index] = found->bytes;
    return true;
  }

  HeldOff keepOthersOff(Source& /*source*/) override { return holdOff("keepOthersOff"); }
  HeldOff keepOthersOff(InPlace& /*file*/) override { return holdOff("keepOthersOffInPlace"); }
  // Failed, it is another program that waits for the file.
  bool stillOursAlone(Hold& /*hold*/) override { return enter("stillOursAlone"); }

  MadeJournal makeJournal(const std::string& name) override {
    if (!enter("makeJournal")) {
      return {files::TempMade::Failed, nullptr};
    }
    if (journals.count(name) != 0) {
      return {files::TempMade::NameTaken, nullptr};
    }
    journals[name] = JournalBytes{};
    durableJournals_.insert(name);
    return {files::TempMade::Made, std::make_unique<OpenJournal>(name)};
  }

  std::optional<std::vector<std::string>> journalNames() override {
    if (!enter("journalNames")) {
      return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& entry : journals) {
      names.push_back(entry.first);
    }
    return names;
  }

  std::unique_ptr<Journal> openJournal(const std::string& name) override {
    const auto found = journals.find(name);
    if (!enter("openJournal") || found == journals.end() || found->second.foreign ||
        journalsHeldByOthers.count(name) != 0) {
      return nullptr;
    }
    return std::make_unique<OpenJournal>(name);
  }

  std::unique_ptr<Journal> peekJournal(const std::string& name) override {
    if (!enter("peekJournal") || journals.count(name) == 0) {
      return nullptr;
    }
    return std::make_unique<OpenJournal>(name);
  }

  std::optional<std::size_t> readJournal(Journal& journal, std::uint64_t offset,
                                         std::span<std::uint8_t> buffer) override {
    JournalBytes* found = enter("readJournal") ? journalOf(journal) : nullptr;
    if (found == nullptr) {
      return std::nullopt;
    }
    return copyOut(found->bytes, offset, buffer);
  }

  std::optional<std::size_t> writeJournal(Journal& journal, std::uint64_t offset,
                                          std::span<const std::uint8_t> bytes) override {
    JournalBytes* found = enter("writeJournal") ? journalOf(journal) : nullptr;
    if (found == nullptr) {
      return std::nullopt;
    }
    return copyIn(found->bytes, offset, bytes);
  }

  bool syncJournal(Journal& journal) override {
    JournalBytes* found = enter("syncJournal") ? journalOf(journal) : nullptr;
    if (found == nullptr) {
      return false;
    }
    found->durable = found->bytes;
    return true;
  }

  bool removeJournal(std::unique_ptr<Journal> journal) override {
    if (!enter("removeJournal") || !journal || journalOf(*journal) == nullptr) {
      return false;
    }
    const std::string name = static_cast<OpenJournal&>(*journal).name;
    journals.erase(name);
    durableJournals_.erase(name);
    return true;
  }

  std::vector<std::string> namesBeside(const Target& /*target*/) override {
    if (!enter("namesBeside")) {
      return {};
    }
    std::vector<std::string> names;
    for (const auto& entry : folder) {
      names.push_back(entry.first);
    }
    return names;
  }

  // This command's own temps are held too, as a real layer's are.
  void removeIfStale(const Target& /*target*/, const std::string& name) override {
    const bool ours = std::any_of(temps_.begin(), temps_.end(),
                                  [&name](const TempCopy* temp) { return temp->name == name; });
    if (enter("removeIfStale") && heldByOthers.count(name) == 0 && !ours) {
      folder.erase(name);
    }
  }

  FailureReason firstFailure() override { return failures_.first(); }
  void forgetFailures() override { failures_.forget(); }

  std::filesystem::path currentDirectory() override { return workingDirectory; }

  bool isRegularFile(const std::filesystem::path& path) override {
    return enter("isRegularFile") && folder.count(utf8Name(path)) != 0;
  }

  bool enterFolder(const std::filesystem::path& path) override {
    if (!enter("enterFolder") || subfolders.count(utf8Name(path)) == 0) {
      return false;
    }
    workingDirectory = path;
    return true;
  }

  // The one folder, whatever path names it: its files and subfolders.
  std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& path) override {
    if (!enter("listFolder")) {
      return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    for (const auto& entry : folder) {
      entries.push_back({path / pathOfName(entry.first), EntryKind::RegularFile});
    }
    for (const std::string& name : subfolders) {
      entries.push_back({path / pathOfName(name), EntryKind::Folder});
    }
    return entries;
  }

  EntryKind entryKind(const std::filesystem::path& path) override {
    const std::string name = utf8Name(path);
    if (!enter("entryKind")) {
      return EntryKind::Other;
    }
    if (folder.count(name) != 0) {
      return EntryKind::RegularFile;
    }
    return subfolders.count(name) != 0 ? EntryKind::Folder : EntryKind::Other;
  }

  std::optional<files::FileIdentity> identityOfRegularFile(
      const std::filesystem::path& path) override {
    if (!enter("identityOfRegularFile")) {
      return std::nullopt;
    }
    const auto found = folder.find(utf8Name(path));
    return found == folder.end() ? std::nullopt : std::optional(identity(found->second));
  }

  std::filesystem::path programFile() override { return {}; }

 private:
  struct OpenFile final : Source {
    std::shared_ptr<File> file;
    std::size_t position = 0;
  };

  // Follows its file, not the name: gone once the name holds another.
  struct InPlaceFile final : InPlace {
    std::string name;
    std::uint64_t index = 0;
  };

  File* fileOf(InPlace& file) {
    auto& open = static_cast<InPlaceFile&>(file);
    const auto found = folder.find(open.name);
    return found != folder.end() && found->second.index == open.index ? &found->second : nullptr;
  }

  // Writes bytes at offset, growing the file as a write past its end does.
  static std::size_t copyIn(Bytes& into, std::uint64_t offset,
                            std::span<const std::uint8_t> bytes) {
    if (into.size() < offset + bytes.size()) {
      into.resize(static_cast<std::size_t>(offset + bytes.size()));
    }
    std::copy(bytes.begin(), bytes.end(), into.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes.size();
  }

  static std::size_t copyOut(const Bytes& bytes, std::uint64_t offset,
                             std::span<std::uint8_t> buffer) {
    if (offset >= bytes.size()) {
      return 0;
    }
    const std::size_t got =
        std::min(buffer.size(), bytes.size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), got, buffer.begin());
    return got;
  }

  struct OpenJournal final : Journal {
    explicit OpenJournal(std::string journalName) : name(std::move(journalName)) {}
    std::string name;
  };

  JournalBytes* journalOf(Journal& journal) {
    const auto found = journals.find(static_cast<OpenJournal&>(journal).name);
    return found == journals.end() ? nullptr : &found->second;
  }

  // What a power cut leaves of a file that was synced as durable and
  // written since as now.
  Bytes torn(const Bytes& durable, const Bytes& now) const {
    if (!tearSectors) {
      return durable;
    }
    Bytes left = durable;
    left.resize(std::max(durable.size(), now.size()), 0);
    for (std::size_t at = 0; at < now.size(); at += *tearSectors) {
      if ((at / *tearSectors) % 2 == 0) {
        const std::size_t end = std::min(now.size(), at + *tearSectors);
        std::copy(now.begin() + static_cast<std::ptrdiff_t>(at),
                  now.begin() + static_cast<std::ptrdiff_t>(end),
                  left.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    if (now.size() < durable.size()) {
      left.resize(now.size());
    }
    return left;
  }

  // The folder's names as they are now last until a power cut: renames,
  // removals and new names alike.
  void makeFolderDurable() {
    durableNames_.clear();
    for (const auto& [name, file] : folder) {
      durableNames_[name] = file.index;
      files_[file.index] = file;
    }
  }

  // The name and the file as they are now last until a power cut.
  void makeDurable(const std::string& name) {
    const File& file = folder.at(name);
    durableNames_[name] = file.index;
    durableBytes_[file.index] = file.bytes;
    files_[file.index] = file;
  }

  // A temp goes from the folder when it goes, unless it was installed.
  struct TempCopy final : Temp {
    TempCopy(ScriptedFileLayer& layer, std::string tempName) : owner(layer), name(tempName) {
      ++owner.liveTemps_;
      owner.temps_.insert(this);
    }
    ~TempCopy() override {
      --owner.liveTemps_;
      owner.temps_.erase(this);
      if (!name.empty()) {
        owner.folder.erase(name);
      }
    }
    Bytes& bytes() { return name.empty() ? unnamed : owner.folder.at(name).bytes; }

    ScriptedFileLayer& owner;
    std::string name;
    Bytes unnamed;
    Bytes synced;
    bool installed = false;
  };

  struct ScriptedHold final : Hold {
    explicit ScriptedHold(ScriptedFileLayer& layer) : owner(layer) { ++owner.liveHolds_; }
    ~ScriptedHold() override { --owner.liveHolds_; }
    ScriptedFileLayer& owner;
  };

  HeldOff holdOff(const std::string& call) {
    if (!enter(call)) {
      return {files::OthersKept::InUse, nullptr};
    }
    if (othersKept != files::OthersKept::Out) {
      return {othersKept, nullptr};
    }
    return {files::OthersKept::Out, std::make_unique<ScriptedHold>(*this)};
  }

  struct Action {
    std::string call;
    int occurrence;
    std::function<void()> run;
  };

  static files::FileIdentity identity(const File& file) {
    return {1, file.index, file.bytes.size(), file.modified, file.links};
  }

  // An open file reads what the file held when it was opened and what is
  // written into it in place later, as on a real system: it follows the
  // file, not its name.
  std::unique_ptr<Source> openFile(const std::string& name) {
    auto open = std::make_unique<OpenFile>();
    auto shared = std::make_shared<File>(folder.at(name));
    open->file = shared;
    open->identity = identity(*shared);
    opened_[name] = shared;
    return open;
  }

  // Records the call and runs what is due before it; false when it is the
  // one to fail.
  bool enter(const std::string& call) {
    calls.push_back(call);
    const int occurrence = ++seen_[call];
    for (Action& action : actions_) {
      if (action.call == call && action.occurrence == occurrence && action.run) {
        std::function<void()> run = std::move(action.run);
        action.run = nullptr;
        run();
        syncOpenFiles();
      }
    }
    if (failNthCall == calls.size()) {
      failures_.note(failedCallReason);
      return false;
    }
    return !cutAfterCall || calls.size() <= *cutAfterCall;
  }

  // Edits in place reach the open copies; a rename over the name does not.
  void syncOpenFiles() {
    for (auto& [name, open] : opened_) {
      const auto found = folder.find(name);
      if (found != folder.end() && found->second.index == open->index) {
        *open = found->second;
      }
    }
  }

  std::set<const TempCopy*> temps_;
  std::map<std::string, std::shared_ptr<File>> opened_;
  std::map<std::string, int> seen_;
  std::vector<Action> actions_;
  // What a power cut leaves: names made durable by a folder sync, the bytes
  // each file last synced, and every file by its number.
  std::map<std::string, std::uint64_t> durableNames_;
  std::map<std::uint64_t, Bytes> durableBytes_;
  std::map<std::uint64_t, File> files_;
  std::set<std::string> durableJournals_;
  std::uint64_t lastIndex_ = 0;
  std::uint64_t clock_ = 0;
  int liveTemps_ = 0;
  int liveHolds_ = 0;
  files::FirstFailure failures_;
};

}  // namespace byteshift::testing
