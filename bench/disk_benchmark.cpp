// The command on big files against a durable copy of the same file and
// against what the disk itself takes, with how much each run grows the page
// cache while it runs and leaves behind. Run by hand (docs/PERFORMANCE.md):
//
//   byteshift_disk_benchmark [--folder=DIR] [--sizes=1024,2048] [--runs=5]
//                            [--pause=6] [--chunk=4] [--all-modes]
//
//   byteshift_disk_benchmark --batch [--folder=DIR] [--runs=1] [--pause=2]
//   byteshift_disk_benchmark --batch-memory=100000 [--folder=DIR]
//
// --batch times what the batch command does to many files (rewriteFiles,
// one syncFolder per folder after its last file) against a loop of
// per-file durable copies, on 10,000 files of 4 KiB in 100 folders and on
// 100 files of 10 MiB in 10 folders, folder by folder (benchTree), --runs
// passes over the tree; --batch-memory rewrites that many files of 4 KiB in
// 100 folders and prints the resident memory as it goes.
//
// Every timed run starts alike: the file's pages given back, a sync, then
// the same idle pause, since a virtual machine that hands freed pages back
// to its host makes a run right after another one up to 4 times faster. The
// variants take turns (copy, command, floor, copy, command, ...), and the
// figures are the medians over the rounds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cache_probe.h"
#include "disk_runs.h"
#include "files/posix/file_layer_posix.h"
#include "run_figures.h"

namespace byteshift::bench {
namespace {

using posix::Writeback;

constexpr double kMiB = 1024.0 * 1024.0;
// The goals for the command's page cache, and what shows that the probe sees
// a copy's.
constexpr double kMostGrowthOfCommandMiB = 64;
constexpr double kLeastGrowthOfCopyMiB = 256;

struct Options {
  std::filesystem::path folder = std::filesystem::temp_directory_path();
  std::vector<std::uint64_t> sizesMiB = {1024, 2048};
  int runs = 5;
  int pauseSeconds = 6;
  std::size_t chunkMiB = 4;
  bool allModes = false;
  bool batch = false;
  std::size_t batchMemoryFiles = 0;
};

std::vector<std::uint64_t> numbersIn(const std::string& list) {
  std::vector<std::uint64_t> numbers;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    numbers.push_back(std::stoull(list.substr(at, comma - at)));
    at = comma + 1;
  }
  return numbers;
}

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  if (const char* chosen = std::getenv("BYTESHIFT_BENCH_DIR")) {
    options.folder = chosen;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
    if (name == "--folder") {
      options.folder = value;
    } else if (name == "--sizes") {
      options.sizesMiB = numbersIn(value);
    } else if (name == "--runs") {
      options.runs = std::stoi(value);
    } else if (name == "--pause") {
      options.pauseSeconds = std::stoi(value);
    } else if (name == "--chunk") {
      options.chunkMiB = std::stoul(value);
    } else if (name == "--all-modes") {
      options.allModes = true;
    } else if (name == "--batch") {
      options.batch = true;
    } else if (name == "--batch-memory") {
      options.batchMemoryFiles = std::stoul(value);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argument.c_str());
      return std::nullopt;
    }
  }
  return options;
}

enum class Kind { Copy, Command, InPlace, Floor };

struct Variant {
  std::string name;
  Kind kind;
  Writeback writeback = Writeback::Windowed;
};

std::vector<Variant> variantsFor(const Options& options) {
  std::vector<Variant> variants = {
      {"copy", Kind::Copy}, {"command", Kind::Command}, {"command in place", Kind::InPlace}};
  if (options.allModes) {
    variants.push_back({"command, early writeback only", Kind::Command, Writeback::Early});
    variants.push_back({"command, all at the fsync", Kind::Command, Writeback::AtTheSync});
  }
  variants.push_back({"floor", Kind::Floor});
  return variants;
}

struct RunResult {
  double seconds = 0;
  CacheGrowth cache;
  DirectTimes direct;
  InPlaceFigures inPlace;
};

// A folder of its own under the chosen one, removed with everything in it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::filesystem::path& under) {
    std::string pattern = (under / "byteshift-disk-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path = pattern;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path.empty()) {
      std::filesystem::remove_all(path, ignored);
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path path;
};

class Bench {
 public:
  Bench(const Options& options, const std::filesystem::path& folder)
      : options_(options),
        folder_(folder),
        file_(folder / "video.bin"),
        copy_(folder / "copy.bin"),
        floor_(folder / "floor.bin") {}

  bool makeFile(std::uint64_t sizeMiB) { return makeFileOnDisk(file_, sizeMiB << 20); }

  std::optional<RunResult> run(const Variant& variant) {
    std::error_code ignored;
    std::filesystem::remove(copy_, ignored);
    std::filesystem::remove(floor_, ignored);
    settle(file_);
    std::this_thread::sleep_for(std::chrono::seconds(options_.pauseSeconds));
    RunResult result;
    const bool inPlace = variant.kind == Kind::InPlace;
    const std::int64_t filesAtStart = residentBytesIn(folder_);
    CacheProbe probe(folder_, !inPlace);
    const auto start = std::chrono::steady_clock::now();
    const bool done = runTimed(variant, result);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() -
        result.inPlace.probeSeconds;
    result.cache = probe.finish();
    if (inPlace) {
      // Its files seen through its own descriptors during the run, and by
      // name once the lease is given back.
      result.cache.files = {result.inPlace.residentPeak - filesAtStart,
                            residentBytesIn(folder_) - filesAtStart};
    }
    return done ? std::optional<RunResult>(result) : std::nullopt;
  }

 private:
  bool runTimed(const Variant& variant, RunResult& result) {
    switch (variant.kind) {
      case Kind::Copy:
        return copyDurably(file_, copy_);
      case Kind::Command:
        return rewriteLikeTheCommand(file_, variant.writeback, options_.chunkMiB << 20);
      case Kind::InPlace:
        return rewriteInPlaceLikeTheCommand(file_, folder_ / "journals", options_.chunkMiB << 20,
                                            result.inPlace);
      case Kind::Floor: {
        const std::optional<DirectTimes> times = readAndWriteDirectly(file_, floor_);
        result.direct = times.value_or(DirectTimes{});
        return times.has_value();
      }
    }
    return false;
  }

  const Options& options_;
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::filesystem::path copy_;
  std::filesystem::path floor_;
};

double inMiB(std::int64_t bytes) { return static_cast<double>(bytes) / kMiB; }

void printRun(std::uint64_t sizeMiB, int round, const Variant& variant, const RunResult& run) {
  std::printf(
      "%5llu MiB  round %d  %-30s %7.3f s  cache %+7.0f / %+7.0f MiB  files %+7.0f / %+7.0f MiB",
      static_cast<unsigned long long>(sizeMiB), round, variant.name.c_str(), run.seconds,
      inMiB(run.cache.system.peak), inMiB(run.cache.system.after), inMiB(run.cache.files.peak),
      inMiB(run.cache.files.after));
  if (variant.kind == Kind::Floor) {
    std::printf("  (read %.3f s, write %.3f s)", run.direct.readSeconds, run.direct.writeSeconds);
  }
  if (variant.kind == Kind::InPlace) {
    std::printf("  (%.0f syncs a GiB)",
                static_cast<double>(run.inPlace.syncs) * 1024.0 / static_cast<double>(sizeMiB));
  }
  std::printf("\n");
  std::fflush(stdout);
}

// Every run of each variant, by name.
using Results = std::map<std::string, std::vector<RunResult>>;

Spread spreadOver(const std::vector<RunResult>& runs, double (*figure)(const RunResult&)) {
  std::vector<double> values;
  for (const RunResult& run : runs) {
    values.push_back(figure(run));
  }
  return spreadOf(values);
}

std::string shown(const Spread& spread, const char* format) {
  char text[96];
  const std::string one = format;
  std::snprintf(text, sizeof text, (one + " (" + one + "–" + one + ")").c_str(), spread.median,
                spread.least, spread.most);
  return text;
}

// One column of the summary: a figure of each run, and how it is shown.
struct Column {
  const char* heading;
  const char* format;
  double (*figure)(const RunResult& run);
};

constexpr Column kColumns[] = {
    {"time (s)", "%.2f", [](const RunResult& r) { return r.seconds; }},
    {"cache peak (MiB)", "%+.0f", [](const RunResult& r) { return inMiB(r.cache.system.peak); }},
    {"cache after (MiB)", "%+.0f", [](const RunResult& r) { return inMiB(r.cache.system.after); }},
    {"files peak (MiB)", "%+.0f", [](const RunResult& r) { return inMiB(r.cache.files.peak); }},
    {"files after (MiB)", "%+.0f", [](const RunResult& r) { return inMiB(r.cache.files.after); }},
};

void printSummary(std::uint64_t sizeMiB, const std::vector<Variant>& variants,
                  const Results& results) {
  std::printf("\n%llu MiB, medians (ranges) of %zu rounds:\n\n| variant |",
              static_cast<unsigned long long>(sizeMiB), results.begin()->second.size());
  for (const Column& column : kColumns) {
    std::printf(" %s |", column.heading);
  }
  std::printf("\n|---|---|---|---|---|---|\n");
  for (const Variant& variant : variants) {
    std::printf("| %s |", variant.name.c_str());
    for (const Column& column : kColumns) {
      std::printf(
          " %s |",
          shown(spreadOver(results.at(variant.name), column.figure), column.format).c_str());
    }
    std::printf("\n");
  }
}

// A variant's time against another's in the same round.
Spread ratioByRound(const Results& results, const std::string& baseline,
                    const std::string& timed = "command") {
  const std::vector<RunResult>& command = results.at(timed);
  const std::vector<RunResult>& other = results.at(baseline);
  std::vector<double> ratios;
  for (std::size_t i = 0; i < command.size() && i < other.size(); ++i) {
    ratios.push_back(command[i].seconds / other[i].seconds);
  }
  return spreadOf(ratios);
}

void printTimeGoals(const Results& results) {
  const Spread toFloor = ratioByRound(results, "floor");
  const Spread toCopy = ratioByRound(results, "copy");
  std::printf("\ncommand / floor: %s (goal about 1.5)\n", shown(toFloor, "%.2f").c_str());
  std::printf("command / copy:  %s (goal <= 0.6, never above 1): %s\n",
              shown(toCopy, "%.2f").c_str(),
              toCopy.median <= 0.6 && toCopy.most < 1 ? "met" : "NOT met");
  const Spread inPlace = ratioByRound(results, "command", "command in place");
  std::printf("command in place / command: %s (goal <= 1.5): %s\n", shown(inPlace, "%.2f").c_str(),
              inPlace.median <= 1.5 ? "met" : "NOT met");
}

// The most a variant's runs grew a figure, during or after; and the least
// that any of them grew it at its peak.
struct Extremes {
  double most = 0;
  double leastPeak = 0;
};

Extremes extremesOf(const std::vector<RunResult>& runs, Growth CacheGrowth::*probe) {
  Extremes extremes{0, inMiB((runs.front().cache.*probe).peak)};
  for (const RunResult& run : runs) {
    const Growth& growth = run.cache.*probe;
    extremes.most = std::max({extremes.most, inMiB(growth.peak), inMiB(growth.after)});
    extremes.leastPeak = std::min(extremes.leastPeak, inMiB(growth.peak));
  }
  return extremes;
}

// The command against the most it may grow the cache in any run, during or
// after; the copy against the least that shows the probe sees its pages.
// Both probes: the whole cache also moves with other programs' work.
void printCacheGoals(const Results& results) {
  for (const auto& [probe, name] : {std::pair{&CacheGrowth::files, "files' own pages"},
                                    std::pair{&CacheGrowth::system, "whole cache"}}) {
    const double inPlace = extremesOf(results.at("command in place"), probe).most;
    const double command = std::max(extremesOf(results.at("command"), probe).most, inPlace);
    const double copy = extremesOf(results.at("copy"), probe).leastPeak;
    std::printf(
        "%s: command (either path) grew it by %+.0f MiB at most (goal <= %.0f): %s; "
        "copy by %+.0f MiB at least (must be >= %.0f): %s\n",
        name, command, kMostGrowthOfCommandMiB,
        command <= kMostGrowthOfCommandMiB ? "met" : "NOT met", copy, kLeastGrowthOfCopyMiB,
        copy >= kLeastGrowthOfCopyMiB ? "met" : "NOT met");
  }
}

bool benchSize(const Options& options, const std::filesystem::path& folder, std::uint64_t sizeMiB) {
  Bench bench(options, folder);
  if (!bench.makeFile(sizeMiB)) {
    std::fprintf(stderr, "could not make a file of %llu MiB\n",
                 static_cast<unsigned long long>(sizeMiB));
    return false;
  }
  const std::vector<Variant> variants = variantsFor(options);
  Results results;
  for (int round = 1; round <= options.runs; ++round) {
    for (const Variant& variant : variants) {
      const std::optional<RunResult> run = bench.run(variant);
      if (!run) {
        std::fprintf(stderr, "%s failed\n", variant.name.c_str());
        return false;
      }
      printRun(sizeMiB, round, variant, *run);
      results[variant.name].push_back(*run);
    }
  }
  printSummary(sizeMiB, variants, results);
  printTimeGoals(results);
  printCacheGoals(results);
  return true;
}

// One shape of batch: how many folders, files in each, and their size.
struct TreeShape {
  const char* name;
  std::size_t folders;
  std::size_t perFolder;
  std::uint64_t size;
  double goal;  // batch / copy loop, at most
};

constexpr TreeShape kTreeShapes[] = {
    {"10,000 files of 4 KiB in 100 folders", 100, 100, 4 << 10, 0.7},
    {"100 files of 10 MiB in 10 folders", 10, 10, 10 << 20, 1.0},
};

double secondsOf(const std::function<bool()>& work, bool& done) {
  const auto start = std::chrono::steady_clock::now();
  done = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A folder's files rewritten by one variant, timed after the protocol's
// sync and pause.
std::optional<double> timeFolder(const Options& options, const FileTree& folder, bool batch) {
  settleTree(folder);
  std::this_thread::sleep_for(std::chrono::seconds(options.pauseSeconds));
  bool done = false;
  const double seconds = batch ? secondsOf([&] { return rewriteTreeLikeABatch(folder, {}); }, done)
                               : secondsOf([&] { return copyTreeDurably(folder); }, done);
  return done ? std::optional(seconds) : std::nullopt;
}

// Each timed run is one folder's files, the copy loop and the batch in
// turns on the same folder, the first of the two alternating: the load of
// other programs on a shared disk drifts over minutes, and a pair of runs
// close in time sees the same. The ratio is taken pair by pair.
bool benchTree(const Options& options, const std::filesystem::path& folder,
               const TreeShape& shape) {
  const std::optional<FileTree> tree =
      makeFileTree(folder / "tree", shape.folders, shape.perFolder, shape.size);
  if (!tree) {
    std::fprintf(stderr, "could not make %s\n", shape.name);
    return false;
  }
  std::vector<double> ratios;
  double copyTotal = 0;
  double batchTotal = 0;
  int pair = 0;
  for (int pass = 1; pass <= options.runs; ++pass) {
    for (const auto& one : tree->folders) {
      const FileTree folderAlone{{one}};
      const bool batchFirst = pair++ % 2 == 1;
      const std::optional<double> first = timeFolder(options, folderAlone, batchFirst);
      const std::optional<double> second = timeFolder(options, folderAlone, !batchFirst);
      if (!first || !second) {
        std::fprintf(stderr, "a run failed in %s\n", one.first.c_str());
        return false;
      }
      const double copy = batchFirst ? *second : *first;
      const double batch = batchFirst ? *first : *second;
      copyTotal += copy;
      batchTotal += batch;
      ratios.push_back(batch / copy);
      std::printf("%s  pass %d  %s  copy loop %7.3f s  batch %7.3f s  ratio %.2f\n", shape.name,
                  pass, one.first.filename().c_str(), copy, batch, ratios.back());
      std::fflush(stdout);
    }
  }
  const Spread ratio = spreadOf(ratios);
  std::printf("\n%s, %zu pairs of runs of one folder each:\n", shape.name, ratios.size());
  std::printf("| copy loop, all (s) | batch, all (s) | batch / copy loop, median (range) |\n");
  std::printf("|---|---|---|\n| %.2f | %.2f | %s |\n", copyTotal, batchTotal,
              shown(ratio, "%.2f").c_str());
  std::printf("batch / copy loop (goal <= %.1f): %s\n\n", shape.goal,
              ratio.median <= shape.goal ? "met" : "NOT met");
  std::error_code ignored;
  std::filesystem::remove_all(folder / "tree", ignored);
  return true;
}

// Resident memory from /proc/self/statm, in KiB.
long residentKiB() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
      resident = 0;
    }
    std::fclose(statm);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int runBatchMemory(const Options& options, const std::filesystem::path& folder) {
  constexpr std::size_t kFolders = 100;
  const std::size_t perFolder = (options.batchMemoryFiles + kFolders - 1) / kFolders;
  const std::optional<FileTree> tree = makeFileTree(folder / "tree", kFolders, perFolder, 4 << 10);
  if (!tree) {
    std::fprintf(stderr, "could not make the files\n");
    return 1;
  }
  const std::size_t every = std::max<std::size_t>(tree->files() / 10, 1);
  std::printf("| files rewritten | resident (KiB) |\n|---|---|\n| 0 | %ld |\n", residentKiB());
  const bool done = rewriteTreeLikeABatch(*tree, [&](std::size_t files) {
    if (files % every == 0) {
      std::printf("| %zu | %ld |\n", files, residentKiB());
      std::fflush(stdout);
    }
  });
  return done ? 0 : 1;
}

int runBenchmark(const Options& options) {
  const ScratchFolder scratch(options.folder);
  if (scratch.path.empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  if (options.batchMemoryFiles > 0) {
    return runBatchMemory(options, scratch.path);
  }
  if (options.batch) {
    std::printf("folder %s, %d rounds, %d s pause\n", scratch.path.c_str(), options.runs,
                options.pauseSeconds);
    for (const TreeShape& shape : kTreeShapes) {
      if (!benchTree(options, scratch.path, shape)) {
        return 1;
      }
    }
    return 0;
  }
  std::printf("folder %s, %d rounds, %d s pause, %zu MiB chunks\n", scratch.path.c_str(),
              options.runs, options.pauseSeconds, options.chunkMiB);
  for (const std::uint64_t sizeMiB : options.sizesMiB) {
    if (!benchSize(options, scratch.path, sizeMiB)) {
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace byteshift::bench

int main(int argc, char** argv) {
  const std::optional<byteshift::bench::Options> options =
      byteshift::bench::parseOptions(argc, argv);
  return options ? byteshift::bench::runBenchmark(*options) : 2;
}
