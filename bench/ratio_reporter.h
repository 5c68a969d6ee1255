#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace byteshift::bench {

// Prints the usual table, then each measured benchmark's time against its
// baseline from the same run: "BM_Shift/65536" against "BM_Memcpy/65536",
// or else against the baseline's first variant. Repetitions are averaged;
// their mean, when reported, is taken as it is.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Pair {
    std::string measured;  // the name up to the first '/'
    std::string baseline;
    std::string meaning;  // what the printed ratio is
    bool baselineOverMeasured;
  };

  explicit RatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !mean)) {
        continue;
      }
      // An aggregate's name ends in its kind.
      const std::string name = mean ? run.run_name.str() : run.benchmark_name();
      if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
        names_.push_back(name);
      }
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      Timing& timing = timings_[name];
      if (mean) {
        timing = {seconds, 1, true};
      } else if (!timing.fromMean) {
        timing.seconds += seconds;
        ++timing.runs;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Pair& pair : pairs_) {
      for (const std::string& name : names_) {
        if (baseName(name) != pair.measured) {
          continue;
        }
        const double measured = secondsOf(name);
        const double baseline = baselineSeconds(pair.baseline, name.substr(pair.measured.size()));
        if (measured <= 0 || baseline <= 0) {
          continue;
        }
        const double ratio = pair.baselineOverMeasured ? baseline / measured : measured / baseline;
        std::printf("ratio %-70s %6.3f  (%s)\n", name.c_str(), ratio, pair.meaning.c_str());
      }
    }
  }

 private:
  struct Timing {
    double seconds = 0;
    int runs = 0;
    bool fromMean = false;
  };

  static std::string baseName(const std::string& name) { return name.substr(0, name.find('/')); }

  double secondsOf(const std::string& name) const {
    const auto found = timings_.find(name);
    return found == timings_.end() ? 0 : found->second.seconds / found->second.runs;
  }

  double baselineSeconds(const std::string& baseline, const std::string& arguments) const {
    if (timings_.count(baseline + arguments) != 0) {
      return secondsOf(baseline + arguments);
    }
    for (const std::string& name : names_) {
      if (baseName(name) == baseline) {
        return secondsOf(name);
      }
    }
    return 0;
  }

  std::vector<Pair> pairs_;
  std::vector<std::string> names_;  // in the order they first ran
  std::map<std::string, Timing> timings_;
};

}  // namespace byteshift::bench
