// Kills on the file systems of USB sticks, exFAT and NTFS, mounted with
// their FUSE drivers from images in the build folder. There a temp cannot be
// nameless (FUSE refuses O_TMPFILE), so a killed command leaves its named
// temp behind. Twenty commands, each on a file of its own, are held at
// chosen calls, each sweeping the folder while the others hold live temps,
// and then killed: every file is whole, and one command on another file then
// removes every temp the kills left, but not the temp of a second command
// still running, which then finishes well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/posix/file_services_posix.h"
#include "fuse_mount.h"
#include "held_rewrite.h"
#include "temp_folder.h"
#include "transform/byte_shift.h"

namespace byteshift {
namespace {

using testing::FuseMount;
using testing::HeldRewrite;
using testing::HoldPoint;
using testing::patternBytes;
using testing::readFileBytes;
using testing::StickFileSystem;

constexpr int kKills = 20;
// A chunk and a bit, so that a hold can fall between chunks; a little more
// for each file, so that no two are alike.
constexpr std::size_t kFileSize = (std::size_t{5} << 20) + 4321;
constexpr std::size_t kSizeStep = 777;
// Room for every file and every temp at once, with space to spare.
constexpr std::uint64_t kImageSize = std::uint64_t{384} << 20;

// Before the first chunk, between the chunks, at the probe for the end, in
// the flush, at the replace, and once the command is over.
constexpr std::array<HoldPoint, 6> kKillPoints{
    {{"read", 1}, {"read", 2}, {"read", 3}, {"sync", 1}, {"install", 1}, {"end", 1}}};

// As a desktop mounts sticks: exFAT with exfat-fuse, NTFS with ntfs-3g.
const std::array<StickFileSystem, 2> kSticks{{
    {"exFAT",
     {"mkfs.exfat", "--volume-label=STICK"},
     "exfatprogs",
     "mount.exfat-fuse",
     "exfat-fuse"},
    {"NTFS",
     {"mkntfs", "--fast", "--force", "--quiet", "--label", "STICK"},
     "ntfs-3g",
     "ntfs-3g",
     "ntfs-3g"},
}};

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  shiftBytes(bytes, ShiftDirection::Encrypt, amount);
}

// As the command's own: an addition, which the in-place path can undo.
const ChunkTransform kAddThree = ChunkTransform::addition(3, &addToBytes);

Bytes shiftedByThree(Bytes bytes) {
  shiftBytes(bytes, ShiftDirection::Encrypt, 3);
  return bytes;
}

// No chmod: exFAT has no modes to set.
void placeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.flush()) << "cannot write " << path;
}

bool leavesATemp(HoldPoint point) { return std::string(point.call) != "end"; }

// A file of the user's, and where the command on it was killed.
struct UserFile {
  std::string name;
  Bytes original;
  HoldPoint killedAt{};
};

class UsbStickTest : public ::testing::TestWithParam<StickFileSystem> {
 protected:
  void SetUp() override {
    mount_ = std::make_unique<FuseMount>(GetParam(), BYTESHIFT_SCRATCH_FOLDER, kImageSize);
    if (mount_->state() == FuseMount::State::Impossible) {
      GTEST_SKIP() << mount_->why();
    }
    ASSERT_EQ(mount_->state(), FuseMount::State::Mounted) << mount_->why();
    folder_ = mount_->folder();
  }
  void TearDown() override { mount_.reset(); }

  UserFile& addFile(const std::string& name, HoldPoint killedAt = {}) {
    files_.push_back({name, patternBytes(kFileSize + files_.size() * kSizeStep), killedAt});
    placeFile(folder_ / name, files_.back().original);
    return files_.back();
  }

  // Every name in the folder that is not a user's file.
  std::set<std::string> temps() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (std::none_of(files_.begin(), files_.end(),
                       [&](const UserFile& file) { return file.name == name; })) {
        names.insert(name);
      }
    }
    return names;
  }

  static std::vector<std::string> tempsOf(const std::set<std::string>& temps,
                                          const std::string& fileName) {
    std::vector<std::string> found;
    std::copy_if(temps.begin(), temps.end(), std::back_inserter(found),
                 [&](const std::string& temp) { return temp.starts_with("." + fileName + "."); });
    return found;
  }

  std::unique_ptr<FuseMount> mount_;
  std::filesystem::path folder_;
  std::vector<UserFile> files_;
};

TEST_P(UsbStickTest, KilledCommandsLeaveWholeFilesAndTheNextCommandInTheFolderRemovesTheirTemps) {
  files_.reserve(kKills + 3);
  for (int kill = 0; kill < kKills; ++kill) {
    char name[32];
    std::snprintf(name, sizeof name, "clip%02d.mp4", kill);
    addFile(name, kKillPoints[static_cast<std::size_t>(kill) % kKillPoints.size()]);
  }
  const UserFile& running = addFile("second.mp4");
  const UserFile& next = addFile("other.mp4");
  const UserFile& foreign = addFile("notes.txt");  // another program's
  ASSERT_FALSE(HasFatalFailure());

  // Each command sweeps the folder as it starts, while those before it hold
  // their temps.
  std::vector<std::unique_ptr<HeldRewrite>> killed;
  for (int kill = 0; kill < kKills; ++kill) {
    const UserFile& file = files_[static_cast<std::size_t>(kill)];
    killed.push_back(std::make_unique<HeldRewrite>(folder_ / file.name, file.killedAt));
    ASSERT_TRUE(killed.back()->waitUntilHeld())
        << "the command on " << file.name << " ended before " << file.killedAt.call << " "
        << file.killedAt.occurrence;
  }
  HeldRewrite second(folder_ / running.name, {"read", 2});
  ASSERT_TRUE(second.waitUntilHeld());

  const std::set<std::string> live = temps();
  int tempsExpected = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const UserFile& file = files_[static_cast<std::size_t>(kill)];
    const std::size_t wanted = leavesATemp(file.killedAt) ? 1 : 0;
    tempsExpected += static_cast<int>(wanted);
    EXPECT_EQ(tempsOf(live, file.name).size(), wanted)
        << "the live temp of " << file.name << " (held at " << file.killedAt.call << " "
        << file.killedAt.occurrence << ") did not survive the other commands' sweeps";
  }
  const std::vector<std::string> secondTemp = tempsOf(live, running.name);
  ASSERT_EQ(secondTemp.size(), 1u) << "the second command holds no named temp";

  for (int kill = 0; kill < kKills; ++kill) {
    EXPECT_TRUE(killed[static_cast<std::size_t>(kill)]->kill()) << "kill " << kill;
  }
  for (int kill = 0; kill < kKills; ++kill) {
    const UserFile& file = files_[static_cast<std::size_t>(kill)];
    const Bytes now = readFileBytes(folder_ / file.name);
    const Bytes& expected =
        leavesATemp(file.killedAt) ? file.original : shiftedByThree(file.original);
    EXPECT_TRUE(now == file.original || now == shiftedByThree(file.original))
        << file.name << " holds neither its old nor its new contents after a kill at "
        << file.killedAt.call << " " << file.killedAt.occurrence;
    EXPECT_TRUE(now == expected) << file.name << " after a kill at " << file.killedAt.call << " "
                                 << file.killedAt.occurrence;
  }
  const std::set<std::string> stale = temps();
  const std::size_t staleBefore = stale.size() - 1;
  std::uintmax_t staleBytes = 0;
  for (const std::string& temp : stale) {
    staleBytes += temp == secondTemp.front() ? 0 : std::filesystem::file_size(folder_ / temp);
  }
  EXPECT_EQ(staleBefore, static_cast<std::size_t>(tempsExpected))
      << "the kills did not leave the named temps that this test sweeps";

  PosixFileServices files;
  EXPECT_EQ(files.rewriteInChunks(folder_ / next.name, kAddThree, {}), RewriteStatus::Done);
  const std::set<std::string> afterSweep = temps();
  const std::size_t staleAfter = afterSweep.size() - afterSweep.count(secondTemp.front());
  EXPECT_EQ(afterSweep, std::set<std::string>{secondTemp.front()})
      << "the command on " << next.name
      << " left the dead commands' temps, or removed the live one";
  EXPECT_TRUE(readFileBytes(folder_ / next.name) == shiftedByThree(next.original));

  EXPECT_EQ(second.letGoAndWait(), 0) << "the second command failed after the sweep";
  EXPECT_TRUE(readFileBytes(folder_ / running.name) == shiftedByThree(running.original));
  EXPECT_TRUE(readFileBytes(folder_ / foreign.name) == foreign.original);
  const std::set<std::string> after = temps();
  EXPECT_TRUE(after.empty()) << "left: " << ::testing::PrintToString(after);
  std::printf(
      "%s: %d kills left %zu temps (%ju bytes); after one command on another file %zu, the live "
      "one kept; %zu once that finished\n",
      GetParam().name, kKills, staleBefore, staleBytes, staleAfter, after.size());
}

// Whether the kernel grants the in-place path's lease on this file, as the
// command asks for it: a write lease on the file opened in place, the
// break's signal set first.
bool kernelLeases(const std::filesystem::path& file) {
  const int probe = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  const bool granted = probe >= 0 && ::fcntl(probe, F_SETSIG, SIGURG) == 0 &&
                       ::fcntl(probe, F_SETLEASE, F_WRLCK) == 0;
  ::close(probe);
  return granted;
}

// A file with two names is rewritten in place only under a lease, which
// some kernels grant on FUSE file systems and others do not: where it is
// refused, the file stays as it was, with no notice; where it is granted,
// both names see the new bytes. Never a mix, never a name lost.
TEST_P(UsbStickTest, AFileWithTwoNamesIsRewrittenInPlaceOnlyUnderALease) {
  const Bytes original = addFile("clip.mp4").original;
  addFile("also.mp4");  // a name of the user's, about to become the second
  ASSERT_FALSE(HasFatalFailure());
  const std::filesystem::path path = folder_ / "clip.mp4";
  std::filesystem::remove(folder_ / "also.mp4");
  std::error_code linked;
  std::filesystem::create_hard_link(path, folder_ / "also.mp4", linked);
  if (linked) {
    GTEST_SKIP() << GetParam().name << " has no hard links: " << linked.message();
  }
  const bool leased = kernelLeases(path);
  PosixFileServices files;
  const RewriteStatus status = files.rewriteInChunks(path, kAddThree, {});
  const Bytes expected = leased ? shiftedByThree(original) : original;
  EXPECT_EQ(status, leased ? RewriteStatus::Done : RewriteStatus::Failed);
  EXPECT_TRUE(readFileBytes(path) == expected);
  EXPECT_TRUE(readFileBytes(folder_ / "also.mp4") == expected);
  EXPECT_EQ(std::filesystem::hard_link_count(path), 2u);
  EXPECT_TRUE(temps().empty()) << "left: " << ::testing::PrintToString(temps());
  std::printf("%s: the kernel %s a lease here, and the file of two names was %s\n", GetParam().name,
              leased ? "grants" : "refuses", leased ? "rewritten in place" : "left as it was");
}

INSTANTIATE_TEST_SUITE_P(Sticks, UsbStickTest, ::testing::ValuesIn(kSticks),
                         [](const ::testing::TestParamInfo<StickFileSystem>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace byteshift
