// The shared main of the benchmarks: runs them with the console report and
// then prints each measured run's time over its baseline run, with both times
// (real time, in the benchmark's unit).
//
//   int main(int argc, char** argv) {
//     return bench::RunWithRatios(argc, argv, {{"append", "Append_BString", "Append_U16"}});
//   }
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
  std::string label;
  std::string measured;  // benchmark names as reported, e.g. "Native_Event/10"
  std::string baseline;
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
      auto measured = times_.find(ratio.measured);
      auto baseline = times_.find(ratio.baseline);
      if (measured == times_.end() || baseline == times_.end() || baseline->second.time <= 0) continue;
      std::printf("%s = %.2fx (%.3g %s against a baseline of %.3g %s)\n", ratio.label.c_str(),
                  measured->second.time / baseline->second.time, measured->second.time, measured->second.unit,
                  baseline->second.time, baseline->second.unit);
    }
  }

 private:
  struct Time {
    double time = 0;
    const char* unit = "";
  };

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
