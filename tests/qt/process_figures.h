#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace byteshift::testing {

// What the kernel counts of this process, read from /proc as a user's system
// monitor reads it: resident memory, open files and threads, and of the
// threads those of Qt's thread pool. -1 where it could not be read.
//
// The pool's threads are Qt's own: its painting hands large fills to them,
// the pool starts one more whenever all are busy, up to one a core, and lets
// each go after 30 s without work. How many there are follows the timing of
// what was drawn, so they are counted apart; each holds one descriptor, the
// wake-up of its event loop.
struct ProcessFigures {
  long residentKib = -1;
  int openFiles = -1;
  int threads = -1;
  int poolThreads = -1;

  static ProcessFigures ofThisProcess() {
    ProcessFigures figures;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
      if (key == "VmRSS:") {
        status >> figures.residentKib;
      } else if (key == "Threads:") {
        status >> figures.threads;
      }
      std::getline(status, key);
    }
    figures.openFiles = countOpenFiles();
    figures.poolThreads = countPoolThreads();
    return figures;
  }

  // What the program holds apart from Qt's pool.
  int ownThreads() const { return threads - poolThreads; }
  int ownOpenFiles() const { return openFiles - poolThreads; }

 private:
  static int countOpenFiles() {
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc/self/fd", error);
    if (error) {
      return -1;
    }
    int count = 0;
    for (const auto& entry : entries) {
      static_cast<void>(entry);
      ++count;
    }
    // The listing's own descriptor is among them.
    return count - 1;
  }

  // Qt names each thread of its pool so.
  static int countPoolThreads() {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error) {
      return -1;
    }
    int count = 0;
    for (const auto& task : tasks) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      count += name == "Thread (pooled)" ? 1 : 0;
    }
    return count;
  }
};

}  // namespace byteshift::testing
