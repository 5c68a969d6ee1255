#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace byteshift::testing {

// A file system as a USB stick comes with it: the tool that formats an image
// (the image's path goes last) and the FUSE driver that a desktop mounts it
// with (given the device, then the folder).
struct StickFileSystem {
  const char* name;
  std::vector<std::string> format;
  const char* formatPackage;
  const char* driver;
  const char* driverPackage;
};

// Its name in the test's name and in the names of its image and folder.
inline void PrintTo(const StickFileSystem& system, std::ostream* out) { *out << system.name; }

// The program's full path from PATH or the system folders, where the tools
// of root live; empty when it is not installed.
inline std::string findTool(const std::string& name) {
  std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
  folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::istringstream list(folders);
  for (std::string folder; std::getline(list, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

struct ToolRun {
  int exitStatus = -1;
  std::string output;  // standard output and error together
};

// Runs a tool to its end. Its output goes to a file rather than a pipe: a
// FUSE driver leaves a daemon behind that would hold a pipe open for as long
// as the mount lasts.
inline ToolRun runTool(const std::vector<std::string>& command, const std::filesystem::path& log) {
  ToolRun run;
  const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (output < 0) {
    run.output = "cannot write " + log.string();
    return run;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
      arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    ::execv(arguments[0], arguments.data());
    ::_exit(127);
  }
  ::close(output);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  }
  std::ifstream in(log);
  run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  while (!run.output.empty() && run.output.back() == '\n') {
    run.output.pop_back();
  }
  std::error_code ignored;
  std::filesystem::remove(log, ignored);
  return run;
}

inline bool isMountPoint(const std::filesystem::path& folder) {
  struct stat inside {};
  struct stat above {};
  return ::stat(folder.c_str(), &inside) == 0 && ::stat((folder / "..").c_str(), &above) == 0 &&
         inside.st_dev != above.st_dev;
}

// An image of a file system in a file, on a loop device, mounted by its FUSE
// driver as a desktop mounts a stick (a loop device, because exfat-fuse run
// by root mounts block devices only). Everything goes when this does: the
// mount, the loop device, the image and the folder. Mounted, the loop device
// is already let go, so that the kernel frees it with the driver even if
// this process dies first.
class FuseMount {
 public:
  enum class State { Mounted, Impossible, Broken };

  FuseMount(const StickFileSystem& system, const std::filesystem::path& scratch, std::uint64_t size)
      : image_(scratch / (std::string(system.name) + "-stick.img")),
        folder_(scratch / (std::string(system.name) + "-stick")),
        log_(scratch / (std::string(system.name) + "-stick.log")) {
    mount(system, size);
  }
  ~FuseMount() { clear(); }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  State state() const { return state_; }
  // Why it is not mounted.
  const std::string& why() const { return why_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  void mount(const StickFileSystem& system, std::uint64_t size) {
    const std::string formatter = findTool(system.format.front());
    const std::string driver = findTool(system.driver);
    const std::string losetup = findTool("losetup");
    if (formatter.empty() || driver.empty() || losetup.empty()) {
      return impossible(std::string("a tool is missing: ") + system.format.front() + " (" +
                        system.formatPackage + "), " + system.driver + " (" + system.driverPackage +
                        ") and losetup (mount) are all needed");
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      return impossible("/dev/fuse cannot be opened here");
    }
    clear();  // what a run that died left
    std::filesystem::create_directories(folder_);
    if (!makeImage(formatter, system, size)) {
      return;
    }
    const ToolRun attached = runTool({losetup, "--find", "--show", image_.string()}, log_);
    if (attached.exitStatus != 0 || !attached.output.starts_with("/dev/")) {
      return impossible("no loop device for the image: " + attached.output);
    }
    loopDevice_ = attached.output;
    const ToolRun attempt = runTool({driver, loopDevice_, folder_.string()}, log_);
    const bool mounted = attempt.exitStatus == 0 && isMountPoint(folder_);
    detachLoopDevice();
    if (!mounted) {
      return impossible(std::string(system.driver) +
                        " cannot mount the image here: " + attempt.output);
    }
    state_ = State::Mounted;
  }

  bool makeImage(const std::string& formatter, const StickFileSystem& system, std::uint64_t size) {
    std::ofstream(image_, std::ios::binary).close();
    std::filesystem::resize_file(image_, size);  // sparse: only what is written takes room
    std::vector<std::string> command = system.format;
    command.front() = formatter;
    command.push_back(image_.string());
    const ToolRun made = runTool(command, log_);
    if (made.exitStatus != 0) {
      state_ = State::Broken;
      why_ = system.format.front() + " failed: " + made.output;
      return false;
    }
    return true;
  }

  void impossible(const std::string& why) {
    state_ = State::Impossible;
    why_ = why;
  }

  // Busy loop devices are only marked to go with their last user.
  void detachLoopDevice() {
    if (!loopDevice_.empty()) {
      runTool({findTool("losetup"), "--detach", loopDevice_}, log_);
      loopDevice_.clear();
    }
  }

  void clear() {
    const std::string umount = findTool("umount");
    if (isMountPoint(folder_) && !umount.empty() &&
        runTool({umount, folder_.string()}, log_).exitStatus != 0) {
      runTool({umount, "--lazy", folder_.string()}, log_);
    }
    detachLoopDevice();
    std::error_code ignored;
    if (!isMountPoint(folder_)) {
      std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::remove(image_, ignored);
  }

  const std::filesystem::path image_;
  const std::filesystem::path folder_;
  const std::filesystem::path log_;
  std::string loopDevice_;
  State state_ = State::Broken;
  std::string why_;
};

}  // namespace byteshift::testing
