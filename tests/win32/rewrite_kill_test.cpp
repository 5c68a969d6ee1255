#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "files/win32/file_services_win32.h"
#include "files/win32/unique_handle.h"
#include "scripted_file_calls.h"
#include "transform/byte_shift.h"
#include "win32_test_files.h"

namespace byteshift::win32 {
namespace {

using testing::Call;
using testing::fileBytes;
using testing::kTempAccess;
using testing::namesIn;
using testing::putFile;
using testing::ScratchFolder;
using testing::ScriptedFileCalls;

constexpr std::size_t kFileSize = std::size_t{1} << 20;
constexpr std::size_t kChunk = std::size_t{256} << 10;
constexpr DWORD kWaitMs = 30000;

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

// One run of the child on a file, held before its file call numbered holdAt
// (0: not held).
class ChildRun {
 public:
  ChildRun(const std::filesystem::path& file, std::size_t holdAt) {
    const std::wstring event = L"byteshift-kill-test-" + std::to_wstring(GetCurrentProcessId());
    held_.reset(CreateEventW(nullptr, TRUE, FALSE, (event + L"-held").c_str()));
    ended_.reset(CreateEventW(nullptr, TRUE, FALSE, (event + L"-ended").c_str()));
    std::wstring command = L"\"" + childProgram().wstring() + L"\" \"" + file.wstring() + L"\" " +
                           std::to_wstring(kChunk) + L" " + event + L" " + std::to_wstring(holdAt);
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
  // True once the child waits at the chosen call.
  bool held() const { return WaitForSingleObject(held_.get(), kWaitMs) == WAIT_OBJECT_0; }
  // Kills it and waits until it is gone, its handles with it.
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
  UniqueHandle held_;
  UniqueHandle ended_;
  UniqueHandle process_;
};

// The calls of a whole rewrite of such a file, made here as the child makes
// them, and where its temp is marked for deletion on close and unmarked.
struct RewriteSteps {
  ScriptedFileCalls calls;
  std::size_t tempCreated = 0;  // numbers of calls, from 1
  std::size_t marked = 0;
  std::size_t unmarked = 0;
};

RewriteSteps stepsOfARewrite(const std::filesystem::path& file) {
  RewriteSteps steps;
  Win32FileServices files(steps.calls, kChunk);
  const RewriteStatus status = files.rewriteInChunks(file, [](std::span<std::uint8_t>) {}, {});
  EXPECT_EQ(status, RewriteStatus::Done);
  const std::vector<Call>& log = steps.calls.log;
  for (std::size_t step = 0; step < log.size(); ++step) {
    if (log[step] == Call::Create && steps.calls.access[step] == kTempAccess) {
      steps.tempCreated = step + 1;
    } else if (log[step] == Call::SetInfo && steps.tempCreated == step) {
      steps.marked = step + 1;
    } else if (log[step] == Call::SetInfo) {
      steps.unmarked = step + 1;
    }
  }
  EXPECT_TRUE(steps.tempCreated > 0 && steps.marked > 0 && steps.unmarked > steps.marked);
  return steps;
}

// Kills the child before each file call of its rewrite in turn. The file is
// its old self after every kill; the temp is there while the child waits
// once it has been made, and the kill deletes it with the child's handles
// unless it was not yet marked (or no longer): the next run removes that one.
TEST(RewriteKill, AtEveryCallTheFileStaysWholeAndTheTempGoesWithTheProcess) {
  const ScratchFolder folder;
  const std::filesystem::path target = folder / L"victim.bin";
  Bytes current(kFileSize);
  for (std::size_t i = 0; i < current.size(); ++i) {
    current[i] = static_cast<std::uint8_t>(i * 31 + i / 4096);
  }
  putFile(target, current);
  const RewriteSteps steps = stepsOfARewrite(target);
  ASSERT_EQ(fileBytes(target), current);
  const std::set<std::wstring> onlyTarget{L"victim.bin"};

  int keptTemps = 0;
  for (std::size_t holdAt = 1; holdAt <= steps.calls.log.size(); ++holdAt) {
    SCOPED_TRACE(holdAt);
    ASSERT_EQ(namesIn(folder.path()), onlyTarget);
    const ChildRun run(target, holdAt);
    ASSERT_TRUE(run.running());
    ASSERT_TRUE(run.held());
    const bool tempMade = holdAt > steps.tempCreated;
    EXPECT_EQ(namesIn(folder.path()).size(), tempMade ? 2u : 1u);
    run.kill();
    ASSERT_EQ(fileBytes(target), current) << "the file is not its old contents";
    const bool unmarked = holdAt == steps.marked || holdAt > steps.unmarked;
    const std::set<std::wstring> left = namesIn(folder.path());
    EXPECT_EQ(left.size(), tempMade && unmarked ? 2u : 1u);
    if (left.size() > 1) {
      ++keptTemps;
      const ChildRun next(target, 0);
      ASSERT_TRUE(next.running());
      ASSERT_EQ(next.exitCode(), 0u);
      current = plusOne(current);
      ASSERT_EQ(fileBytes(target), current);
      EXPECT_EQ(namesIn(folder.path()), onlyTarget) << "the next run left the temp";
    }
  }
  EXPECT_EQ(keptTemps, 3) << "not marked yet, unmarked before its close, before the rename";

  const ChildRun last(target, 0);
  ASSERT_TRUE(last.running());
  EXPECT_EQ(last.exitCode(), 0u);
  EXPECT_EQ(fileBytes(target), plusOne(current));
  EXPECT_EQ(namesIn(folder.path()), onlyTarget);
}

}  // namespace
}  // namespace byteshift::win32
