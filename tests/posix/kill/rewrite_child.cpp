// Runs one real rewrite (the encrypt shift by 3, as the command's addition)
// on the file it is given, to be killed at a random moment or where it is
// held:
//   byteshift_rewrite_child <file> [--named] [--chunk <bytes>] [--trace]
//                           [--hold <where>]...
//   byteshift_rewrite_child --batch <item>... [the same options]
// With --batch it runs the batch command on the items, files and folders, as
// a drop of them does: the password "abc" (the same shift), its
// confirmation answered 确定, every file through the same rewrite with its
// folder's sync once after the folder's last file.
// With --named it is kept from nameless temps, as on a filesystem without
// them. Its journals go where the user's do (XDG_STATE_HOME). Each --hold
// stops it before a system call of the file layer, in the order given: <n>
// the nth call of all, <call>:<n> the nth call of that name, or
// "journal-begun" the first call once the journal's header is written and
// synced (the first fsync after the first pwrite). When held it writes
// "held\n" to descriptor 3, then waits for a byte (or the end) on
// descriptor 4 before it goes on. --trace writes each call to standard
// error as a hold would name it, to find the holds by. Exit status: 0 done
// (every file of a batch), 1 failed (a file of a batch left unchanged), 2
// cancelled.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/batch_command.h"
#include "files/posix/file_services_posix.h"
#include "files/posix/system_calls.h"
#include "rewrite_exit_status.h"
#include "scripted_ui.h"
#include "transform/byte_shift.h"

namespace {

using byteshift::posix::SystemCalls;

int openWithoutNamelessFiles(int folder, const char* name, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return byteshift::posix::realSystemCalls().openat(folder, name, flags, mode);
}

void addToBytes(std::span<std::uint8_t> bytes, std::uint8_t amount) {
  byteshift::shiftBytes(bytes, byteshift::ShiftDirection::Encrypt, amount);
}

struct Hold {
  std::string call;  // empty: any call; "journal-begun"
  long occurrence = 0;
};

// Where the rewrite stands, counted by the calls it has made.
class Holds {
 public:
  Holds(std::vector<Hold> holds, bool trace) : holds_(std::move(holds)), trace_(trace) {}

  void beforeCall(const std::string& name) {
    const long all = ++calls_;
    const long ofName = ++callsOf_[name];
    if (trace_) {
      std::fprintf(stderr, "%ld %s:%ld%s\n", all, name.c_str(), ofName,
                   journalBegun_ ? " (journal begun)" : "");
    }
    while (next_ < holds_.size() && matches(holds_[next_], name, all, ofName, journalBegun_)) {
      ++next_;
      waitHere();
    }
    // Only the in-place path writes at offsets, and its first such write is
    // the journal's header.
    headerWritten_ = headerWritten_ || name == "pwrite";
    journalBegun_ = journalBegun_ || (headerWritten_ && name == "fsync");
  }

 private:
  static bool matches(const Hold& hold, const std::string& name, long all, long ofName,
                      bool journalBegun) {
    if (hold.call.empty()) {
      return all == hold.occurrence;
    }
    if (hold.call == "journal-begun") {
      return journalBegun;
    }
    return hold.call == name && ofName == hold.occurrence;
  }

  // Straight to the system, not through the table being counted.
  static void waitHere() {
    static_cast<void>(::write(3, "held\n", 5));
    char go = 0;
    while (::read(4, &go, 1) < 0 && errno == EINTR) {
    }
  }

  std::vector<Hold> holds_;
  bool trace_ = false;
  std::size_t next_ = 0;
  long calls_ = 0;
  std::map<std::string, long> callsOf_;
  bool headerWritten_ = false;
  bool journalBegun_ = false;
};

Holds* g_holds = nullptr;
SystemCalls g_inner{};

template <auto Member>
const char* g_callName = "";

template <auto Member, typename R, typename... A>
R counted(A... arguments) {
  g_holds->beforeCall(g_callName<Member>);
  return (g_inner.*Member)(arguments...);
}

template <auto Member, typename R, typename... A>
void count(R (*&slot)(A...), const char* name) {
  g_callName<Member> = name;
  slot = &counted<Member, R, A...>;
}

// Every call of the table counted, by its name.
void countEveryCall(SystemCalls& calls) {
  g_inner = calls;
  count<&SystemCalls::realpath>(calls.realpath, "realpath");
  count<&SystemCalls::lstat>(calls.lstat, "lstat");
  count<&SystemCalls::faccessat>(calls.faccessat, "faccessat");
  count<&SystemCalls::fstatat>(calls.fstatat, "fstatat");
  count<&SystemCalls::umask>(calls.umask, "umask");
  count<&SystemCalls::openat>(calls.openat, "openat");
  count<&SystemCalls::close>(calls.close, "close");
  count<&SystemCalls::fstat>(calls.fstat, "fstat");
  count<&SystemCalls::fstatvfs>(calls.fstatvfs, "fstatvfs");
  count<&SystemCalls::flock>(calls.flock, "flock");
  count<&SystemCalls::fcntl>(calls.fcntl, "fcntl");
  count<&SystemCalls::fadvise>(calls.fadvise, "fadvise");
  count<&SystemCalls::read>(calls.read, "read");
  count<&SystemCalls::write>(calls.write, "write");
  count<&SystemCalls::pread>(calls.pread, "pread");
  count<&SystemCalls::pwrite>(calls.pwrite, "pwrite");
  count<&SystemCalls::syncFileRange>(calls.syncFileRange, "syncFileRange");
  count<&SystemCalls::fsync>(calls.fsync, "fsync");
  count<&SystemCalls::fchmod>(calls.fchmod, "fchmod");
  count<&SystemCalls::fchown>(calls.fchown, "fchown");
  count<&SystemCalls::flistxattr>(calls.flistxattr, "flistxattr");
  count<&SystemCalls::fgetxattr>(calls.fgetxattr, "fgetxattr");
  count<&SystemCalls::fsetxattr>(calls.fsetxattr, "fsetxattr");
  count<&SystemCalls::fremovexattr>(calls.fremovexattr, "fremovexattr");
  count<&SystemCalls::linkat>(calls.linkat, "linkat");
  count<&SystemCalls::renameat>(calls.renameat, "renameat");
  count<&SystemCalls::unlinkat>(calls.unlinkat, "unlinkat");
  count<&SystemCalls::mkdirat>(calls.mkdirat, "mkdirat");
  count<&SystemCalls::listFolder>(calls.listFolder, "listFolder");
  count<&SystemCalls::getrandom>(calls.getrandom, "getrandom");
  count<&SystemCalls::getcwd>(calls.getcwd, "getcwd");
}

Hold holdFrom(const std::string& where) {
  const std::size_t colon = where.find(':');
  if (colon != std::string::npos) {
    return {where.substr(0, colon), std::atol(where.c_str() + colon + 1)};
  }
  if (where == "journal-begun") {
    return {where, 0};
  }
  return {"", std::atol(where.c_str())};
}

// The batch command as a user who types "abc" and answers 确定 runs it.
int runBatch(byteshift::FileServices& files, const std::vector<std::filesystem::path>& items) {
  byteshift::testing::ScriptedUi ui;
  ui.promptAnswers.emplace_back("abc");
  ui.confirmAnswers.push_back(true);
  byteshift::SecretText lastPassword;
  byteshift::runBatchCommandOn(ui, files, byteshift::kEncryptCommand, {lastPassword}, items, {});
  if (ui.notices.size() != 1) {
    std::fprintf(stderr, "%zu notices\n", ui.notices.size());
    return 1;
  }
  const std::string& summary = ui.notices.front();
  if (summary.find("未改变") != std::string::npos) {
    std::fprintf(stderr, "%s\n", summary.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return 64;
  }
  std::size_t chunkSize = byteshift::files::kChunkSize;
  std::vector<Hold> holds;
  std::vector<std::filesystem::path> items;
  bool trace = false;
  bool batch = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--batch") == 0) {
      batch = true;
    } else if (std::strcmp(argv[i], "--named") == 0) {
      byteshift::posix::systemCalls().openat = &openWithoutNamelessFiles;
    } else if (std::strcmp(argv[i], "--chunk") == 0 && i + 1 < argc) {
      chunkSize = std::strtoul(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--trace") == 0) {
      trace = true;
    } else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
      holds.push_back(holdFrom(argv[++i]));
    } else if (argv[i][0] != '-') {
      items.emplace_back(argv[i]);
    } else {
      return 64;
    }
  }
  if (items.empty() || (!batch && items.size() != 1)) {
    return 64;
  }
  Holds counter(holds, trace);
  if (!holds.empty() || trace) {
    g_holds = &counter;
    countEveryCall(byteshift::posix::systemCalls());
  }
  byteshift::PosixFileServices files({}, chunkSize);
  if (batch) {
    return runBatch(files, items);
  }
  return byteshift::testing::exitStatusOf(files.rewriteInChunks(
      items.front(), byteshift::ChunkTransform::addition(3, &addToBytes), {}));
}
