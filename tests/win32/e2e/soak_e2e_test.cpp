#include <gtest/gtest.h>
#include <windows.h>

// Both need windows.h first.
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "byteshift_fixture.h"
#include "held_rewrite.h"

namespace byteshift::e2e {
namespace {

constexpr int kCommands = 300;
// The first commands load what the dialogs need once (the common controls,
// the shell's folder views, fonts); growth is counted from here on.
constexpr int kSettled = 50;
constexpr std::int64_t kMostGrowthBytes = 1024 * 1024;
// Where no private bytes are told (Wine), the working set stands in for
// them. It counts Wine's own library pages too, which page in once, about a
// megabyte at a time, somewhere in the first hundred commands (seen before
// command 50 in one run and between 50 and 100 in another, with no growth
// after). Growth of that stand-in is counted from here.
constexpr int kWorkingSetSettled = 100;

// What Windows counts of the program: its working set and threads, and its
// private bytes and open handles where the system tells them of another
// process (Wine 8 gives 0 private bytes and no handle count), -1 otherwise.
struct ProcessFigures {
  std::int64_t privateBytes = -1;
  std::int64_t workingSet = -1;
  std::int64_t handles = -1;
  int threads = -1;
};

int threadsOf(DWORD processId) {
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot.valid()) {
    return -1;
  }
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  int count = 0;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more != FALSE;
       more = Thread32Next(snapshot.get(), &entry)) {
    count += entry.th32OwnerProcessID == processId ? 1 : 0;
  }
  return count;
}

ProcessFigures figuresOf(DWORD processId) {
  ProcessFigures figures;
  const UniqueHandle process(
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process.valid()) {
    return figures;
  }
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof(memory);
  if (GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof(memory)) != FALSE) {
    figures.privateBytes =
        memory.PrivateUsage > 0 ? static_cast<std::int64_t>(memory.PrivateUsage) : -1;
    figures.workingSet = static_cast<std::int64_t>(memory.WorkingSetSize);
  }
  DWORD handles = 0;
  if (GetProcessHandleCount(process.get(), &handles) != FALSE && handles > 0) {
    figures.handles = handles;
  }
  figures.threads = threadsOf(processId);
  return figures;
}

// A figure's middle value over the commands up to command. Under Wine the
// working set is the Linux process's resident memory, which swings by about
// a megabyte from one command to the next, and dips when a busy machine
// takes back pages of Wine's libraries; what the program keeps raises the
// middle, a swing or a dip at either end does not.
constexpr int kFigureWindow = 20;

std::int64_t middleOf(const std::vector<ProcessFigures>& figures, int command,
                      std::int64_t ProcessFigures::*figure) {
  std::vector<std::int64_t> window;
  for (int i = command - kFigureWindow; i < command; ++i) {
    window.push_back(figures.at(static_cast<std::size_t>(i)).*figure);
  }
  const auto middle = window.begin() + kFigureWindow / 2;
  std::nth_element(window.begin(), middle, window.end());
  return *middle;
}

class Soak : public ByteshiftTest {};

// A long day in one program: hundreds of commands through the real window,
// prompt, file dialog and notice on a real file, with the program's memory,
// handles and threads counted between commands.
TEST_F(Soak, MemoryHandlesAndThreadsStayFlat) {
  const auto path = userFile(L"照片.jpg", everyByteValue());
  // The first command is held until its progress window is up. A later one
  // shows the window only when the machine is slow enough, and the window's
  // first showing loads what it needs once: that must come before the count.
  const HeldRewrite firstCommand(L"read", 1);
  ASSERT_TRUE(firstCommand.valid());
  startApp();
  waitForMainWindow();

  std::vector<ProcessFigures> figures;
  for (int command = 1; command <= kCommands; ++command) {
    const Command& which = command % 2 == 1 ? kEncrypt : kDecrypt;
    runCommand(which, L"abc", path);
    if (command == 1) {
      ASSERT_TRUE(firstCommand.reached()) << "the first command never read its file";
      ASSERT_NE(waitFor([&] { return findProgressWindow(appId(), which.progressTitle); }), nullptr)
          << "no progress window during the held first command";
      firstCommand.release();
    }
    expectSuccessNotice(which);
    figures.push_back(figuresOf(appId()));
    ASSERT_GT(figures.back().workingSet, 0) << "no working set after command " << command;
    ASSERT_GT(figures.back().threads, 0) << "no threads counted after command " << command;
  }
  EXPECT_EQ(readBytes(path), everyByteValue());

  for (int command = kSettled; command <= kCommands; command += kSettled) {
    const ProcessFigures& at = figures.at(static_cast<std::size_t>(command - 1));
    std::printf(
        "after %3d commands: working set %6d KiB, private %6d KiB, %3d handles, %2d threads\n",
        command, static_cast<int>(at.workingSet / 1024), static_cast<int>(at.privateBytes / 1024),
        static_cast<int>(at.handles), at.threads);
  }
  const ProcessFigures& settled = figures.at(kSettled - 1);
  if (settled.privateBytes > 0) {
    EXPECT_LE(middleOf(figures, kCommands, &ProcessFigures::privateBytes) -
                  middleOf(figures, kSettled, &ProcessFigures::privateBytes),
              kMostGrowthBytes);
    EXPECT_LE(middleOf(figures, kCommands, &ProcessFigures::workingSet) -
                  middleOf(figures, kSettled, &ProcessFigures::workingSet),
              kMostGrowthBytes);
  } else {
    EXPECT_LE(middleOf(figures, kCommands, &ProcessFigures::workingSet) -
                  middleOf(figures, kWorkingSetSettled, &ProcessFigures::workingSet),
              kMostGrowthBytes);
  }
  for (std::size_t i = kSettled - 1; i < figures.size(); ++i) {
    EXPECT_EQ(figures[i].threads, settled.threads) << "after command " << i + 1;
    EXPECT_EQ(figures[i].handles, settled.handles) << "after command " << i + 1;
  }
}

}  // namespace
}  // namespace byteshift::e2e
