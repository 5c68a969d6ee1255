#pragma once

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
  // Folders beside the files, by name: not regular files, and they can be
  // entered.
  std::set<std::string> subfolders;
  // What currentDirectory answers; enterFolder changes it.
  std::filesystem::path workingDirectory = "scripted";

  void putFile(const std::string& name, Bytes bytes, std::uint64_t links = 1) {
    folder[name] = File{std::move(bytes), ++lastIndex_, ++clock_, false, links};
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
    const auto found = folder.find(target->name);
    if (found != folder.end()) {
      target->existing = identity(found->second);
    } else if (missing == files::MissingFile::Refuse) {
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
    return found == folder.end() ? std::nullopt : std::optional(identity(found->second));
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
  bool sync(Temp& /*temp*/) override { return enter("sync"); }
  bool othersAllowWriting(const Target& /*target*/) override { return enter("othersAllowWriting"); }

  bool install(Temp& temp, const Target& target) override {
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
    if (found->bytes.size() < offset + bytes.size()) {
      found->bytes.resize(static_cast<std::size_t>(offset + bytes.size()));
    }
    std::copy(bytes.begin(), bytes.end(),
              found->bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    found->modified = ++clock_;
    return bytes.size();
  }

  bool syncInPlace(InPlace& /*file*/) override { return enter("syncInPlace"); }

  HeldOff keepOthersOff(Source& /*source*/) override { return holdOff("keepOthersOff"); }
  HeldOff keepOthersOff(InPlace& /*file*/) override { return holdOff("keepOthersOffInPlace"); }
  // Failed, it is another program that waits for the file.
  bool stillOursAlone(Hold& /*hold*/) override { return enter("stillOursAlone"); }

  files::TempMade nameBackup(Temp& temp, const std::string& name) override {
    if (!enter("nameBackup")) {
      return files::TempMade::Failed;
    }
    if (folder.count(name) != 0) {
      return files::TempMade::NameTaken;
    }
    auto& copy = static_cast<TempCopy&>(temp);
    File file{std::move(copy.unnamed), ++lastIndex_, ++clock_, true};
    if (!copy.name.empty()) {
      file = std::move(folder.at(copy.name));
      folder.erase(copy.name);
    }
    folder[name] = std::move(file);
    copy.name = name;
    return files::TempMade::Made;
  }

  std::optional<std::size_t> readTemp(Temp& temp, std::uint64_t offset,
                                      std::span<std::uint8_t> buffer) override {
    if (!enter("readTemp")) {
      return std::nullopt;
    }
    return copyOut(static_cast<TempCopy&>(temp).bytes(), offset, buffer);
  }

  void keepBackup(Temp& temp) override {
    static_cast<void>(enter("keepBackup"));
    static_cast<TempCopy&>(temp).name.clear();
  }

  std::unique_ptr<Source> openStaleBackup(const Target& /*target*/,
                                          const std::string& name) override {
    if (!enter("openStaleBackup") || heldByOthers.count(name) != 0 || folder.count(name) == 0) {
      return nullptr;
    }
    return openFile(name);
  }

  bool removeBackup(const Target& /*target*/, std::unique_ptr<Source> /*backup*/,
                    const std::string& name) override {
    if (!enter("removeBackup")) {
      return false;
    }
    folder.erase(name);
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

  void removeIfStale(const Target& /*target*/, const std::string& name) override {
    static_cast<void>(enter("removeIfStale"));
    if (heldByOthers.count(name) == 0) {
      folder.erase(name);
    }
  }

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

  // A temp goes from the folder when it goes, unless it was installed.
  struct TempCopy final : Temp {
    TempCopy(ScriptedFileLayer& layer, std::string tempName) : owner(layer), name(tempName) {
      ++owner.liveTemps_;
    }
    ~TempCopy() override {
      --owner.liveTemps_;
      if (!name.empty()) {
        owner.folder.erase(name);
      }
    }
    Bytes& bytes() { return name.empty() ? unnamed : owner.folder.at(name).bytes; }

    ScriptedFileLayer& owner;
    std::string name;
    Bytes unnamed;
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
    return failNthCall != calls.size();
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

  std::map<std::string, std::shared_ptr<File>> opened_;
  std::map<std::string, int> seen_;
  std::vector<Action> actions_;
  std::uint64_t lastIndex_ = 0;
  std::uint64_t clock_ = 0;
  int liveTemps_ = 0;
  int liveHolds_ = 0;
};

}  // namespace byteshift::testing
