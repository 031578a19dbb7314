// The shared main of the benchmarks: runs them with the console report and
// then prints each measured run's time over its baseline run, with both times
// (real time, in the benchmark's unit).
//
//   int main(int argc, char** argv) {
//     return bench::RunWithRatios(argc, argv, {{"append", "Append_BString", "Append_U16"}});
//   }
//
// A floor made of several runs (the work one side must do besides the other)
// names them all: their times add up to the baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct Ratio {
  std::string label;
  std::string measured;  // benchmark names as reported, e.g. "Native_Event/10"
  std::string baseline;
  std::vector<std::string> addedToBaseline = {};  // runs whose times add to the baseline's
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions the median stands for the run.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times_[r.run_name.str()] = {r.GetAdjustedRealTime(), benchmark::GetTimeUnitString(r.time_unit)};
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& ratio : ratios_) {
      const auto measured = times_.find(ratio.measured);
      const std::optional<Time> baseline = Baseline(ratio);
      if (measured == times_.end() || !baseline || baseline->time <= 0) continue;
      std::printf("%s = %.2fx (%.3g %s against a baseline of %.3g %s)\n", ratio.label.c_str(),
                  measured->second.time / baseline->time, measured->second.time, measured->second.unit, baseline->time,
                  baseline->unit);
    }
  }

 private:
  struct Time {
    double time = 0;
    const char* unit = "";
  };

  // The baseline's time with the added runs' (all in one unit), or nothing
  // when any of them did not run.
  std::optional<Time> Baseline(const Ratio& ratio) const {
    const auto baseline = times_.find(ratio.baseline);
    if (baseline == times_.end()) return std::nullopt;
    Time sum = baseline->second;
    for (const std::string& name : ratio.addedToBaseline) {
      const auto added = times_.find(name);
      if (added == times_.end() || std::string_view(added->second.unit) != sum.unit) return std::nullopt;
      sum.time += added->second.time;
    }
    return sum;
  }

  std::vector<Ratio> ratios_;
  std::map<std::string, Time> times_;
};

inline int RunWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
