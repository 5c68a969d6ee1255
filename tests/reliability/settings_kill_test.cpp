// SIGKILLs a process that keeps toggling the notice setting in a settings file
// of a few hundred KiB. After every kill the file must hold the whole old or
// the whole new contents: one value or the other, every other line unchanged.
// BYTESHIFT_KILL_SEED repeats a run; the seed is printed either way.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/posix/file_services_posix.h"
#include "settings/gbk_texts.h"
#include "settings/settings_file.h"
#include "settings_sample.h"
#include "temp_folder.h"

namespace byteshift {
namespace {

using testing::entryNames;
using testing::TempFolderTest;

constexpr int kKills = 300;
// What the delays before the kills may add up to on a slow, busy disk.
constexpr std::chrono::microseconds kDelayBudget = std::chrono::seconds(30);
constexpr std::size_t kSettingsSize = 300 * 1024;
const std::filesystem::path kSettingsName = "\xE9\x85\x8D\xE7\xBD\xAE.ini";  // 配置.ini

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned killSeed() {
  if (const char* given = std::getenv("BYTESHIFT_KILL_SEED")) {
    return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  }
  return std::random_device{}();
}

// Tells the parent it runs, then toggles until it is killed. The first
// toggle stores the value the file does not hold, so that it writes: storing
// the value already there writes nothing.
[[noreturn]] void toggleForever(const std::filesystem::path& settings, int ready,
                                bool startWithYes) {
  PosixFileServices files;
  static_cast<void>(::write(ready, "r", 1));
  for (unsigned round = startWithYes ? 1 : 0;; ++round) {
    writeStartupNoticeSetting(files, settings, round % 2 == 0 ? kGbkNo : kGbkYes);
  }
}

// How long one toggle takes here and now, so that the kills spread over the
// first two toggles of each child however loaded the machine is (within the
// delay budget).
std::chrono::microseconds toggleTime(const std::filesystem::path& settings) {
  PosixFileServices files;
  const auto start = std::chrono::steady_clock::now();
  constexpr int kToggles = 10;
  for (int round = 0; round < kToggles; ++round) {
    writeStartupNoticeSetting(files, settings, round % 2 == 0 ? kGbkNo : kGbkYes);
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start) /
         kToggles;
}

class SettingsKillTest : public TempFolderTest {};

TEST_F(SettingsKillTest, EveryKillLeavesTheOldOrTheNewFile) {
  const unsigned seed = killSeed();
  std::cout << "kill seed: " << seed << " (BYTESHIFT_KILL_SEED=" << seed << " repeats it)\n";
  RecordProperty("kill_seed", std::to_string(seed));
  std::mt19937 random(seed);

  const std::string withYes = testing::sampleSettings(kSettingsSize, kGbkYes);
  const std::string withNo = testing::sampleSettings(kSettingsSize, kGbkNo);
  const std::filesystem::path settings = folder / kSettingsName;
  { std::ofstream(settings, std::ios::binary) << withYes; }
  const std::chrono::microseconds toggle = toggleTime(settings);
  ASSERT_EQ(readText(settings), withYes);
  std::cout << "one toggle takes " << toggle.count() << " us\n";
  const std::int64_t longestDelay = std::min(2 * toggle.count(), 2 * kDelayBudget.count() / kKills);
  std::uniform_int_distribution<std::int64_t> delay(0, longestDelay);

  int changes = 0;
  int leftTemps = 0;
  std::string last = withYes;
  for (int kill = 0; kill < kKills; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      toggleForever(settings, ready[1], last == withNo);
    }
    ::close(ready[1]);
    char signal = 0;
    const bool started = ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the toggling process ended on its own, status " << status;

    const std::string now = readText(settings);
    ASSERT_TRUE(now == withYes || now == withNo)
        << "kill " << kill << " (seed " << seed << ") left " << now.size()
        << " bytes that are neither the old nor the new file";
    changes += now != last ? 1 : 0;
    last = now;
    // A write killed between naming its temp and the rename leaves the temp
    // behind; the next write removes it.
    leftTemps += static_cast<int>(entryNames(folder).size()) - 1;
  }
  PosixFileServices files;
  writeStartupNoticeSetting(files, settings, last == withYes ? kGbkNo : kGbkYes);
  EXPECT_EQ(readText(settings), last == withYes ? withNo : withYes);
  EXPECT_EQ(entryNames(folder), std::vector<std::string>{kSettingsName.string()})
      << "a temp outlived the next write";
  std::cout << kKills << " kills, " << changes << " of them after the value had changed, "
            << leftTemps << " temp files seen after kills\n";
  // Without changes, the kills would have missed the writes altogether.
  EXPECT_GE(changes, kKills / 50);
}

}  // namespace
}  // namespace byteshift
