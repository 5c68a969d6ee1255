#pragma once

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace byteshift::testing {

// What the kernel counts of this process: resident memory, open files and
// threads, read from /proc. -1 where it could not be read.
//
// The allocator is first made to give back the free memory at its heap's
// top. It keeps up to twice the largest block freed so far (here a 4 MiB
// chunk buffer), so without that the count would swing by megabytes with
// where the last buffer happened to lie, not with what the program holds.
struct ProcessFigures {
  long residentKib = -1;
  int openFiles = -1;
  int threads = -1;

  static ProcessFigures ofThisProcess() {
    malloc_trim(0);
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
    return figures;
  }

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
};

}  // namespace byteshift::testing
