#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace byteshift::testing {

// What a child process found. The child cannot use gtest's assertions (they
// would land in its own copy of the results), so it writes lines to a pipe:
// "SKIP reason" or "FAIL what".
class ChildReport {
 public:
  void skip(const std::string& reason) { lines_.push_back("SKIP " + reason); }
  void check(bool holds, const std::string& what) {
    if (!holds) {
      lines_.push_back("FAIL " + what);
    }
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Points the child's journals at a folder of user's own, made at folder, as
// his XDG_STATE_HOME would: the tests' own journal folder belongs to whoever
// runs them, and another user may not write there. Before the switch to user.
inline bool giveJournalFolderTo(uid_t user, gid_t group, const std::filesystem::path& folder) {
  return ::mkdir(folder.c_str(), 0700) == 0 && ::chown(folder.c_str(), user, group) == 0 &&
         ::setenv("XDG_STATE_HOME", folder.c_str(), 1) == 0;
}

inline void writeAllTo(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written <= 0) {
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}

// Runs body in a forked child, so that what it changes about the process
// (mount namespace, user, limits) ends with it, then turns its report into
// gtest results: a skip, failures, or a crash.
inline void runInChild(const std::function<void(ChildReport&)>& body) {
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    ::close(channel[0]);
    ChildReport report;
    // An exception must not climb into the copy of the test runner.
    try {
      body(report);
    } catch (const std::exception& error) {
      report.check(false, std::string("exception: ") + error.what());
    } catch (...) {
      report.check(false, "an unknown exception");
    }
    std::string text;
    for (const std::string& line : report.lines()) {
      text += line + '\n';
    }
    writeAllTo(channel[1], text);
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    text.append(buffer, static_cast<std::size_t>(got > 0 ? got : 0));
  }
  ::close(channel[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child process did not finish normally (status " << status << ")";

  std::string skipReason;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("SKIP ")) {
      skipReason = line.substr(5);
    } else {
      ADD_FAILURE() << line.substr(5);
    }
  }
  if (!skipReason.empty()) {
    GTEST_SKIP() << skipReason;
  }
}

}  // namespace byteshift::testing
