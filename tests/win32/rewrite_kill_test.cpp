#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "files/win32/unique_handle.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using testing::fileBytes;
using testing::namesIn;
using testing::putFile;
using testing::ScratchFolder;

constexpr std::size_t kFileSize = std::size_t{4} << 20;
constexpr std::size_t kChunk = std::size_t{256} << 10;
constexpr int kKills = 60;

std::filesystem::path childProgram() {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return std::filesystem::path(self).parent_path() / L"byteshift_rewrite_child.exe";
}

Bytes plusOne(Bytes bytes) {
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte + 1);
  }
  return bytes;
}

std::uint64_t seedFromEnvironmentOr(std::uint64_t fallback) {
  const char* text = std::getenv("BYTESHIFT_KILL_SEED");
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// One run of the child on a file.
class ChildRun {
 public:
  explicit ChildRun(const std::filesystem::path& file) {
    const std::wstring event = L"byteshift-kill-test-" + std::to_wstring(GetCurrentProcessId());
    started_.reset(CreateEventW(nullptr, TRUE, FALSE, (event + L"-started").c_str()));
    ended_.reset(CreateEventW(nullptr, TRUE, FALSE, (event + L"-ended").c_str()));
    std::wstring command = L"\"" + childProgram().wstring() + L"\" \"" + file.wstring() + L"\" " +
                           std::to_wstring(kChunk) + L" " + event;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process) != FALSE) {
      process_.reset(process.hProcess);
      CloseHandle(process.hThread);
    }
  }

  bool running() const { return process_.valid(); }
  // True once the child has begun its rewrite, or ended it.
  bool started() const { return WaitForSingleObject(started_.get(), 30000) == WAIT_OBJECT_0; }
  bool ended() const { return WaitForSingleObject(ended_.get(), 30000) == WAIT_OBJECT_0; }
  void kill() const {
    TerminateProcess(process_.get(), 9);
    WaitForSingleObject(process_.get(), INFINITE);
  }
  DWORD exitCode() const {
    WaitForSingleObject(process_.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
  }

 private:
  UniqueHandle started_;
  UniqueHandle ended_;
  UniqueHandle process_;
};

void spinFor(std::chrono::microseconds delay) {
  const auto until = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Kills the child at random moments of its rewrite: the file must always be
// whole, old or new, and the next complete run must leave no copy behind.
TEST(RewriteKill, TheFileIsOldOrNewAfterEveryKillAndNoTempOutlivesTheNextRun) {
  const ScratchFolder folder;
  const std::filesystem::path target = folder / L"victim.bin";
  Bytes current(kFileSize);
  std::mt19937 fill(12345);
  for (std::uint8_t& byte : current) {
    byte = static_cast<std::uint8_t>(fill());
  }
  putFile(target, current);

  // How long a whole rewrite takes, to aim the kills at it.
  std::chrono::microseconds whole{};
  {
    const ChildRun run(target);
    ASSERT_TRUE(run.running());
    ASSERT_TRUE(run.started());
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.ended());
    whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                  begun);
    ASSERT_EQ(run.exitCode(), 0u);
  }
  current = plusOne(current);
  ASSERT_EQ(fileBytes(target), current);

  const std::uint64_t seed = seedFromEnvironmentOr(std::random_device{}());
  std::printf("kill seed %llu (set BYTESHIFT_KILL_SEED to repeat), a rewrite takes %lld us\n",
              static_cast<unsigned long long>(seed), static_cast<long long>(whole.count()));
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<long long> moment(0, whole.count());
  int sawNew = 0;
  int leftATemp = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    const ChildRun run(target);
    ASSERT_TRUE(run.running());
    ASSERT_TRUE(run.started());
    spinFor(std::chrono::microseconds(moment(random)));
    run.kill();
    const Bytes seen = fileBytes(target);
    const Bytes next = plusOne(current);
    if (seen == next) {
      current = next;
      ++sawNew;
    } else {
      ASSERT_EQ(seen, current) << "the file is neither its old nor its new contents";
    }
    leftATemp += namesIn(folder.path()).size() > 1 ? 1 : 0;
  }
  std::printf("%d kills: %d after the replace, %d left a temp copy behind\n", kKills, sawNew,
              leftATemp);

  const ChildRun last(target);
  ASSERT_TRUE(last.running());
  EXPECT_EQ(last.exitCode(), 0u);
  EXPECT_EQ(fileBytes(target), plusOne(current));
  EXPECT_EQ(namesIn(folder.path()), std::set<std::wstring>{L"victim.bin"});
}

}  // namespace
}  // namespace byteshift::win32
