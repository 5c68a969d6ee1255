#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace byteshift::testing {

// The real command in a child of its own (rewrite_child.cpp), told where to
// stop. It is killed when it goes, if it has not ended.
class RewriteChild {
 public:
  // The child's arguments, its own path left out.
  explicit RewriteChild(std::vector<std::string> arguments) {
    int report[2] = {-1, -1};
    int go[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) {
      return;
    }
    std::vector<std::string> words{BYTESHIFT_REWRITE_CHILD};
    for (std::string& argument : arguments) {
      words.push_back(std::move(argument));
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(report[1], 3);
      ::dup2(go[0], 4);
      std::vector<char*> argv;
      for (std::string& word : words) {
        argv.push_back(word.data());
      }
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(report[1]);
    ::close(go[0]);
    report_ = report[0];
    go_ = go[1];
  }
  // One file's rewrite, in chunks of chunk bytes, held at each of holds.
  RewriteChild(const std::filesystem::path& file, bool named, std::size_t chunk,
               const std::vector<std::string>& holds)
      : RewriteChild(argumentsFor(file, named, chunk, holds)) {}
  ~RewriteChild() {
    if (pid_ > 0 && !ended_) {
      kill();
    }
    ::close(report_);
    ::close(go_);
  }
  RewriteChild(const RewriteChild&) = delete;
  RewriteChild& operator=(const RewriteChild&) = delete;

  bool started() const { return pid_ > 0; }
  // True once it waits where it was told; false once it ended before that.
  bool held() {
    char line[5] = {};
    std::size_t got = 0;
    while (got < sizeof line) {
      const ssize_t part = ::read(report_, line + got, sizeof line - got);
      if (part <= 0) {
        return false;
      }
      got += static_cast<std::size_t>(part);
    }
    return true;
  }
  void goOn() const { static_cast<void>(::write(go_, "g", 1)); }
  void kill() {
    ::kill(pid_, SIGKILL);
    static_cast<void>(end());
  }
  // Its exit status, or -1 when a signal ended it.
  int end() {
    if (!ended_) {
      ended_ = true;
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return status_;
  }
  void killAt(std::chrono::microseconds delay) {
    std::this_thread::sleep_for(delay);
    kill();
  }

 private:
  static std::vector<std::string> argumentsFor(const std::filesystem::path& file, bool named,
                                               std::size_t chunk,
                                               const std::vector<std::string>& holds) {
    std::vector<std::string> words{file.string(), "--chunk", std::to_string(chunk)};
    if (named) {
      words.emplace_back("--named");
    }
    for (const std::string& hold : holds) {
      words.emplace_back("--hold");
      words.push_back(hold);
    }
    return words;
  }

  pid_t pid_ = -1;
  int report_ = -1;
  int go_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

}  // namespace byteshift::testing
