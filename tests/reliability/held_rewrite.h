#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace byteshift::testing {

// Where a held rewrite stops: the layer call and its occurrence, or "end"
// for once the command has returned.
struct HoldPoint {
  const char* call;
  int occurrence;
};

// A process running one real rewrite (children/held_rewrite_child.cpp) that
// stops at a chosen call until it is let go or killed. A child still
// running when this goes is killed, so that a failed test leaves no process
// holding the stick.
class HeldRewrite {
 public:
  HeldRewrite(const std::filesystem::path& file, HoldPoint hold) {
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
      return;
    }
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
      closeBoth(toChild);
      return;
    }
    const std::string occurrence = std::to_string(hold.occurrence);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(toChild[0], STDIN_FILENO);
      ::dup2(fromChild[1], STDOUT_FILENO);
      ::execl(BYTESHIFT_HELD_REWRITE_CHILD, BYTESHIFT_HELD_REWRITE_CHILD, file.c_str(), hold.call,
              occurrence.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    letGo_ = toChild[1];
    held_ = fromChild[0];
  }
  ~HeldRewrite() {
    if (pid_ > 0) {
      kill();
    }
    ::close(letGo_);
    ::close(held_);
  }
  HeldRewrite(const HeldRewrite&) = delete;
  HeldRewrite& operator=(const HeldRewrite&) = delete;

  // Waits until the child has stopped at its hold point; false when it ended
  // without getting there.
  bool waitUntilHeld() {
    char signal = 0;
    return pid_ > 0 && ::read(held_, &signal, 1) == 1;
  }

  // True when SIGKILL is what ended it.
  bool kill() {
    ::kill(pid_, SIGKILL);
    const int status = reap();
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // Lets it go on and waits for its end: its exit status (0 done), or -1.
  int letGoAndWait() {
    const char signal = 'g';
    if (::write(letGo_, &signal, 1) != 1) {
      return -1;
    }
    const int status = reap();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static void closeBoth(int (&ends)[2]) {
    ::close(ends[0]);
    ::close(ends[1]);
  }

  int reap() {
    int status = 0;
    const pid_t child = pid_;
    pid_ = -1;
    return child > 0 && ::waitpid(child, &status, 0) == child ? status : -1;
  }

  pid_t pid_ = -1;
  int letGo_ = -1;
  int held_ = -1;
};

}  // namespace byteshift::testing
