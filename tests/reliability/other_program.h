#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace byteshift::testing {

// Another program that has the user's file: a forked child that opens it
// when told, with a plain blocking open as programs do, writes into it and
// closes it when told. Each step is answered once it is done, so that a test
// waits for steps, never for time. Make it before the command it runs
// beside, so that it shares none of the command's open files. It is killed
// when it goes, if it has not ended.
class OtherProgram {
 public:
  explicit OtherProgram(const std::filesystem::path& file) {
    int requests[2];
    int answers[2];
    if (::pipe2(requests, O_CLOEXEC) != 0) {
      return;
    }
    if (::pipe2(answers, O_CLOEXEC) != 0) {
      ::close(requests[0]);
      ::close(requests[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(requests[1]);
      ::close(answers[0]);
      serve(file, requests[0], answers[1]);
      ::_exit(0);
    }
    ::close(requests[0]);
    ::close(answers[1]);
    requests_ = requests[1];
    answers_ = answers[0];
  }
  ~OtherProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(requests_);
    ::close(answers_);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  pid_t pid() const { return pid_; }

  // Each step is only asked for; answer() waits for its end.
  void open(int flags) { ask({'o', flags, 0, 0}, {}); }
  // Appends text, through a descriptor opened with O_APPEND.
  void append(std::string_view text) { ask({'w', 0, 0, size(text)}, text); }
  void writeAt(std::uint64_t offset, std::string_view bytes) {
    ask({'p', 0, offset, size(bytes)}, bytes);
  }
  void close() { ask({'c', 0, 0, 0}, {}); }

  // The oldest step's result, once it is done: 0, or the errno it failed
  // with; -1 when the child is gone.
  int answer() const {
    std::int32_t result = -1;
    return readAll(answers_, &result, sizeof result) ? result : -1;
  }
  // True when the oldest step is done, without waiting.
  bool answered() const {
    pollfd ready{answers_, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
  }

 private:
  struct Request {
    char step;
    int flags;
    std::uint64_t offset;
    std::uint32_t length;
  };

  static std::uint32_t size(std::string_view bytes) {
    return static_cast<std::uint32_t>(bytes.size());
  }

  static bool readAll(int from, void* into, std::size_t length) {
    auto* bytes = static_cast<char*>(into);
    while (length > 0) {
      const ssize_t got = ::read(from, bytes, length);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return false;
      }
      bytes += got;
      length -= static_cast<std::size_t>(got);
    }
    return true;
  }

  static bool writeAll(int to, const void* from, std::size_t length) {
    const auto* bytes = static_cast<const char*>(from);
    while (length > 0) {
      const ssize_t put = ::write(to, bytes, length);
      if (put < 0 && errno == EINTR) {
        continue;
      }
      if (put <= 0) {
        return false;
      }
      bytes += put;
      length -= static_cast<std::size_t>(put);
    }
    return true;
  }

  void ask(Request request, std::string_view payload) const {
    static_cast<void>(writeAll(requests_, &request, sizeof request) &&
                      writeAll(requests_, payload.data(), payload.size()));
  }

  // The child's loop: one step per request, until the test goes.
  static void serve(const std::filesystem::path& file, int requests, int answers) {
    int descriptor = -1;
    Request request{};
    std::string payload;
    while (readAll(requests, &request, sizeof request)) {
      payload.resize(request.length);
      if (!readAll(requests, payload.data(), payload.size())) {
        return;
      }
      std::int32_t result = 0;
      switch (request.step) {
        case 'o':
          descriptor = ::open(file.c_str(), request.flags | O_CLOEXEC);
          result = descriptor < 0 ? errno : 0;
          break;
        case 'w':
          result = writeAll(descriptor, payload.data(), payload.size()) ? 0 : errno;
          break;
        case 'p':
          result =
              ::pwrite(descriptor, payload.data(), payload.size(),
                       static_cast<off_t>(request.offset)) == static_cast<ssize_t>(payload.size())
                  ? 0
                  : errno;
          break;
        case 'c':
          result = ::close(descriptor) == 0 ? 0 : errno;
          descriptor = -1;
          break;
        default:
          result = EINVAL;
      }
      if (!writeAll(answers, &result, sizeof result)) {
        return;
      }
    }
  }

  pid_t pid_ = -1;
  int requests_ = -1;
  int answers_ = -1;
};

// True while the kernel holds an open of this process off a lease, until the
// lease is given back: /proc/locks lists each such opener as a "->" line,
// "-> LEASE  BREAKER  <type> <pid> ...".
inline bool waitsForALease(pid_t opener) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream words(line);
    std::string number;
    std::string arrow;
    std::string kind;
    std::string state;
    std::string type;
    pid_t pid = 0;
    if (words >> number >> arrow >> kind >> state >> type >> pid && arrow == "->" &&
        kind == "LEASE" && state == "BREAKER" && pid == opener) {
      return true;
    }
  }
  return false;
}

}  // namespace byteshift::testing
