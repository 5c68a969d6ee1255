// The leases that keep other programs off a file for the whole command, as
// Windows' share modes do, against real other processes: a logger that
// holds the file open for writing, a program that opens it while a command
// is held between its chunks, a user who neither owns the file nor has
// CAP_LEASE, and the signal with which the kernel tells of a break. Each
// case waits for the other process's steps and for the kernel's own list of
// openers it holds off (/proc/locks), never for time.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "commands/file_command.h"
#include "files/posix/file_layer_posix.h"
#include "files/rewrite_engine.h"
#include "held_file_layer.h"
#include "held_rewrite.h"
#include "other_program.h"
#include "scripted_ui.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::ChildReport;
using testing::entryNames;
using testing::HeldFileLayer;
using testing::HoldPoint;
using testing::OtherProgram;
using testing::patternBytes;
using testing::readFileBytes;
using testing::runInChild;
using testing::TempFolderTest;
using testing::waitsForALease;
using testing::writeFileBytes;

constexpr std::size_t kChunk = std::size_t{64} << 10;
// Three chunks and a bit, so that a hold after a chunk leaves more to do.
const Bytes kOriginal = patternBytes(3 * kChunk + 100);
// What the other program writes, and where: inside a chunk that the command
// has not reached when it is held after its first.
constexpr std::uint64_t kTheirOffset = 2 * kChunk + 4321;
constexpr std::string_view kTheirBytes = "written by the other program";
const std::string kDone = "加密成功！";

Bytes shiftedByThree(Bytes bytes) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte + 3);
  }
  return bytes;
}

Bytes withBytesAt(Bytes bytes, std::uint64_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

Bytes followedBy(Bytes bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// Polls what another process makes true, for far longer than any machine
// needs, yet well inside the kernel's 45 s before it breaks a lease itself.
bool eventually(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

enum class Names { One, Two };

void PrintTo(Names names, std::ostream* out) { *out << (names == Names::One ? "one" : "two"); }

// The user's file, with a second name beside it when it has two (rewritten
// in place then), and the folder's names afterwards.
std::filesystem::path placeFile(const std::filesystem::path& folder, Names names,
                                const std::string& name = "journal.log") {
  const std::filesystem::path path = folder / name;
  writeFileBytes(path, kOriginal, 0666);
  if (names == Names::Two) {
    std::filesystem::create_hard_link(path, folder / ("also-" + name));
  }
  return path;
}

std::vector<std::string> namesOf(Names names, const std::string& name = "journal.log") {
  return names == Names::Two ? std::vector<std::string>{"also-" + name, name}
                             : std::vector<std::string>{name};
}

std::uintmax_t linksOf(const std::filesystem::path& path) {
  return std::filesystem::hard_link_count(path);
}

// The encrypt command ("abc" shifts by 3) on the file, through the real
// engine over layer, as the user runs it.
std::vector<std::string> runCommand(files::FileLayer& layer, const std::filesystem::path& path) {
  files::LayeredFileServices files(layer, kChunk);
  testing::ScriptedUi ui;
  SecretText lastPassword;
  ui.promptAnswers.emplace_back("abc");
  ui.fileChoices.emplace_back(path);
  runFileCommand(ui, files, kEncryptCommand, {lastPassword});
  return ui.notices;
}

// What a command held at one call saw while another program opened the file
// there.
struct HeldRun {
  bool held = false;             // the command got to its hold
  bool waited = false;           // the kernel held the open off a lease
  bool openedWhileHeld = false;  // the open returned while the command was held
  std::vector<std::string> notices;
};

// The command, held at the given call while opener opens the file with
// flags. An open that a lease holds off is waited for in the kernel's list;
// one that returns at once, for its answer.
HeldRun runHeldWhileOpened(const std::filesystem::path& path, HoldPoint hold, int flags,
                           OtherProgram& opener) {
  HeldRun run;
  posix::PosixFileLayer real;
  HeldFileLayer layer(real, hold.call, hold.occurrence, [&] {
    run.held = true;
    opener.open(flags);
    run.waited = eventually([&] { return waitsForALease(opener.pid()) || opener.answered(); }) &&
                 !opener.answered();
    run.openedWhileHeld = opener.answered();
    return true;
  });
  run.notices = runCommand(layer, path);
  return run;
}

class Logger : public TempFolderTest, public ::testing::WithParamInterface<Names> {};

// A logger that keeps the file open and appends to it: a rename would leave
// its later lines in the replaced file, a rewrite in place would shift some
// and overwrite others. Both refuse: the kernel grants no lease on a file
// open for writing.
TEST_P(Logger, ThatHoldsTheFileOpenKeepsEveryLineAndTheCommandFailsQuietly) {
  const std::filesystem::path path = placeFile(folder, GetParam());
  OtherProgram logger(path);
  logger.open(O_WRONLY | O_APPEND);
  ASSERT_EQ(logger.answer(), 0);
  logger.append("line 1\n");
  ASSERT_EQ(logger.answer(), 0);

  posix::PosixFileLayer layer;
  EXPECT_TRUE(runCommand(layer, path).empty()) << "a notice was shown";

  logger.append("line 2\n");
  ASSERT_EQ(logger.answer(), 0);
  logger.close();
  ASSERT_EQ(logger.answer(), 0);
  EXPECT_EQ(readFileBytes(path), followedBy(kOriginal, "line 1\nline 2\n"));
  EXPECT_EQ(entryNames(folder), namesOf(GetParam()));
  EXPECT_EQ(linksOf(path), GetParam() == Names::Two ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Paths, Logger, ::testing::Values(Names::One, Names::Two),
                         [](const ::testing::TestParamInfo<Names>& row) {
                           return row.param == Names::One ? "OneNameRenamed" : "TwoNamesInPlace";
                         });

// Another program opens the file while the command is held. A reader gets
// into a file of one name at once, and the rename goes on. Any other opener
// waits in the kernel until the command has stopped at its next look at the
// lease and let go. A rename drops its temp, so the opener finds the old
// bytes. A rewrite in place takes the shorter way to a whole file: before
// half way it undoes its steps (the old bytes, no notice), from half way on
// it finishes them (the new bytes, and the notice). Either way what the
// opener writes then stays exactly where it wrote it.
enum class Opened { AtOnce, OnTheOldFile, OnTheNewFile };

struct OpenerCase {
  const char* name;
  Names names;
  HoldPoint hold;
  int flags;
  Opened opened;
};

void PrintTo(const OpenerCase& row, std::ostream* out) { *out << row.name; }

bool onlyReads(const OpenerCase& row) { return (row.flags & O_ACCMODE) == O_RDONLY; }

class OpenedDuringTheCommand : public TempFolderTest,
                               public ::testing::WithParamInterface<OpenerCase> {};

TEST_P(OpenedDuringTheCommand, WaitsForAWholeFileOrLetsAReaderIn) {
  const OpenerCase& row = GetParam();
  const std::filesystem::path path = placeFile(folder, row.names);
  OtherProgram opener(path);
  const HeldRun run = runHeldWhileOpened(path, row.hold, row.flags, opener);
  ASSERT_TRUE(run.held) << "the command never got to " << row.hold.call << " "
                        << row.hold.occurrence;

  if (row.opened == Opened::AtOnce) {
    EXPECT_TRUE(run.openedWhileHeld) << "a reader was kept out of a file of one name";
    EXPECT_EQ(opener.answer(), 0);
    EXPECT_EQ(run.notices, std::vector<std::string>{kDone});
    EXPECT_EQ(readFileBytes(path), shiftedByThree(kOriginal));
  } else {
    const bool finished = row.opened == Opened::OnTheNewFile;
    EXPECT_TRUE(run.waited) << "the open was not held off by a lease";
    EXPECT_FALSE(run.openedWhileHeld) << "the open got in while the command held the file";
    EXPECT_EQ(run.notices, finished ? std::vector<std::string>{kDone} : std::vector<std::string>{})
        << "the notice does not tell how the command ended";
    ASSERT_EQ(opener.answer(), 0) << "the open failed once the command let go";
    Bytes expected = finished ? shiftedByThree(kOriginal) : kOriginal;
    EXPECT_EQ(readFileBytes(path), expected)
        << "not wholly " << (finished ? "new" : "old") << " when the command let go";
    if (!onlyReads(row)) {
      opener.writeAt(kTheirOffset, kTheirBytes);
      ASSERT_EQ(opener.answer(), 0);
      expected = withBytesAt(expected, kTheirOffset, kTheirBytes);
    }
    opener.close();
    ASSERT_EQ(opener.answer(), 0);
    EXPECT_EQ(readFileBytes(path), expected);
  }
  EXPECT_EQ(entryNames(folder), namesOf(row.names)) << "something was left beside the file";
  EXPECT_EQ(linksOf(path), row.names == Names::Two ? 2u : 1u);
}

// In place, the file of two names is rewritten in four steps (three
// chunks and the bit), each a write whose sync comes in the next step, and
// the command looks at the lease after each. Held at the first step's
// write, the file is mixed and a quarter new when the command sees the
// break; held at the second step's write, half new.
INSTANTIATE_TEST_SUITE_P(
    Openers, OpenedDuringTheCommand,
    ::testing::Values(
        OpenerCase{"ReaderOfAFileOfOneName", Names::One, {"read", 2}, O_RDONLY, Opened::AtOnce},
        OpenerCase{"WriterBetweenChunks", Names::One, {"read", 2}, O_WRONLY, Opened::OnTheOldFile},
        OpenerCase{"WriterDuringTheFlush", Names::One, {"sync", 1}, O_WRONLY, Opened::OnTheOldFile},
        OpenerCase{"WriterBeforeTheFirstStep",
                   Names::Two,
                   {"syncJournal", 1},
                   O_RDWR,
                   Opened::OnTheOldFile},
        OpenerCase{"WriterOfAMixedFileBeforeHalfWay",
                   Names::Two,
                   {"writeAt", 1},
                   O_WRONLY,
                   Opened::OnTheOldFile},
        OpenerCase{"ReaderOfAMixedFileBeforeHalfWay",
                   Names::Two,
                   {"writeAt", 1},
                   O_RDONLY,
                   Opened::OnTheOldFile},
        OpenerCase{"WriterOfAMixedFilePastHalfWay",
                   Names::Two,
                   {"writeAt", 2},
                   O_WRONLY,
                   Opened::OnTheNewFile},
        OpenerCase{"ReaderOfAMixedFilePastHalfWay",
                   Names::Two,
                   {"writeAt", 3},
                   O_RDONLY,
                   Opened::OnTheNewFile},
        OpenerCase{"WriterOnceEveryStepIsWritten",
                   Names::Two,
                   {"syncInPlace", 4},
                   O_WRONLY,
                   Opened::OnTheNewFile}),
    [](const ::testing::TestParamInfo<OpenerCase>& row) { return std::string(row.param.name); });

// A user who neither owns the file nor has CAP_LEASE gets no lease. A file
// of one name is renamed as it always was, guarded by the engine's checks
// alone; a file of several names is not rewritten in place unguarded.
using LeaseTest = TempFolderTest;

constexpr const char* kNobodysState = "nobody-state";

TEST_F(LeaseTest, WithoutOneAFileOfOneNameIsRenamedAndOneOfTwoIsLeftAlone) {
  if (!testing::runningAsRoot()) {
    GTEST_SKIP() << "only root can run the command as a user who neither owns the file nor has "
                    "CAP_LEASE (CI runs as root)";
  }
  const std::filesystem::path one = placeFile(folder, Names::One, "one.log");
  const std::filesystem::path two = placeFile(folder, Names::Two, "two.log");
  runInChild([&](ChildReport& report) {
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t user = nobody ? nobody->pw_uid : 65534;
    const gid_t group = nobody ? nobody->pw_gid : 65534;
    report.check(::chmod(folder.c_str(), 0777) == 0, "the folder cannot be opened to nobody");
    report.check(testing::giveJournalFolderTo(user, group, folder / kNobodysState),
                 "nobody cannot be given a journal folder");
    if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
        ::setresuid(user, user, user) != 0) {
      report.skip(std::string("cannot switch to the user nobody: ") + std::strerror(errno));
      return;
    }
    if (::access(one.c_str(), R_OK | W_OK) != 0) {
      report.skip("the user nobody cannot reach " + folder.string() + " (set TMPDIR elsewhere)");
      return;
    }
    const int probe = ::open(one.c_str(), O_RDONLY | O_CLOEXEC);
    const bool refused = ::fcntl(probe, F_SETLEASE, F_RDLCK) != 0 && errno == EACCES;
    ::close(probe);
    report.check(refused, "the kernel was to refuse nobody a lease on root's file");

    posix::PosixFileLayer layer;
    report.check(runCommand(layer, one) == std::vector<std::string>{kDone},
                 "the file of one name was not rewritten");
    report.check(readFileBytes(one) == shiftedByThree(kOriginal),
                 "the file of one name does not hold the new bytes");
    report.check(runCommand(layer, two).empty(), "a notice was shown for the file of two names");
    report.check(readFileBytes(two) == kOriginal, "the file of two names was changed");
    report.check(linksOf(two) == 2, "the file of two names lost a name");
    std::vector<std::string> expected = namesOf(Names::Two, "two.log");
    expected.insert(expected.end(), {"one.log", kNobodysState});
    std::sort(expected.begin(), expected.end());
    report.check(entryNames(folder) == expected, "something was left beside the files");
  });
}

// The kernel tells a holder of a break by SIGIO unless told otherwise, and
// SIGIO's default ends the process: the case above would have died. Here in
// a process of its own, with both signals at their defaults, the break ends
// nothing; with both blocked, what the break sent is seen to be SIGURG, which
// the kernel drops unsent when it is not blocked.
TEST_F(LeaseTest, TheSignalOfABreakNeverEndsTheProgram) {
  const std::filesystem::path path = placeFile(folder, Names::Two);
  runInChild([&](ChildReport& report) {
    report.check(::signal(SIGIO, SIG_DFL) != SIG_ERR && ::signal(SIGURG, SIG_DFL) != SIG_ERR,
                 "the signals cannot be put back to their defaults");
    for (const bool blocked : {false, true}) {
      sigset_t both;
      sigemptyset(&both);
      sigaddset(&both, SIGIO);
      sigaddset(&both, SIGURG);
      if (blocked) {
        report.check(::sigprocmask(SIG_BLOCK, &both, nullptr) == 0, "cannot block the signals");
      }
      OtherProgram writer(path);
      // Held at the first write: a quarter of the file new when the break
      // is seen, which undoes it.
      const HeldRun run = runHeldWhileOpened(path, {"writeAt", 1}, O_WRONLY, writer);
      report.check(run.held && run.waited && run.notices.empty(),
                   "the writer was not held off, or the command finished");
      report.check(writer.answer() == 0, "the writer's open failed");
      if (blocked) {
        sigset_t pending;
        report.check(::sigpending(&pending) == 0, "sigpending failed");
        report.check(sigismember(&pending, SIGURG) == 1, "the break sent no SIGURG");
        report.check(sigismember(&pending, SIGIO) == 0, "the break sent SIGIO");
      }
    }
    report.check(readFileBytes(path) == kOriginal, "the file was changed");
  });
}

}  // namespace
}  // namespace byteshift
