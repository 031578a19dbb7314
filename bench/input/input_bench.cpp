// Input paths that run often or on every outside command: a touch gesture
// through the flick detector (baseline: the same gesture through a bare
// threshold test without events), and the command-line splitter (baseline:
// Boost's plain white-space split, which knows no quoting).

#include <benchmark/benchmark.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/commandline/command_line_splitter.h"
#include "app/input/vintrel.h"
#include "bench/common/ratio_reporter.h"
#include "foundation/log/log_manager.h"
#include "foundation/log/scoped_log.h"

namespace {

// One tap-and-drag: a button-down, eight moves and a button-up that is no flick.
template <class Detector>
void Gesture(Detector& detector, benchmark::State& state) {
  // One iteration is one whole gesture, so the reported time covers ten detector calls. Both
  // benchmarks pass their detector through this template and therefore see the same messages.
  for (auto _ : state) {
    benchmark::DoNotOptimize(detector(0x201, 100, 100));
    // The moves end at step 8 on (140, 108), exactly where the button-up follows. Measured from
    // the button-down the gesture covers 40 across and 8 down.
    for (int step = 1; step <= 8; ++step) benchmark::DoNotOptimize(detector(0x200, 100 + step * 5, 100 + step));
    benchmark::DoNotOptimize(detector(0x202, 140, 108));
  }
}

// An event handler that leaves its out argument as it came, so that both flick events have a
// listener connected during the run.
struct Declines {
  void Take(out_param<bool>) {}
};

void BM_VintrelGesture(benchmark::State& state) {
  // Declared before the detector that logs through it, so it is destroyed after the detector.
  Lumvik::Log::LogManager manager;
  Lumvik::Services::Vintrel::Vintrel flicks(manager.GetScopedLog(BString(u"Vintrel")));
  Declines declines;
  flicks.OnRight.ConnectMember(&declines, &Declines::Take);
  flicks.OnLeft.ConnectMember(&declines, &Declines::Take);
  auto detector = [&](std::uint32_t message, int x, int y) { return flicks.ProcessMouseMessage(message, x, y); };
  Gesture(detector, state);
}
BENCHMARK(BM_VintrelGesture);

void BM_BareThresholdGesture(benchmark::State& state) {
  // The press position outlives a single call because the lambda captures it by reference; a
  // button-up is measured against the latest button-down.
  int downX = 0;
  int downY = 0;
  auto detector = [&](std::uint32_t message, int x, int y) {
    if (message == 0x201) {
      downX = x;
      downY = y;
      return false;
    }
    if (message != 0x202) return false;
    const int dx = std::abs(downX - x);
    const int dy = std::abs(downY - y);
    // The larger distance picks the axis, and a tie counts as horizontal. Horizontal needs more
    // than 100, vertical more than 50, so the benchmark's 40 by 8 gesture gives false, while 10 by
    // 60 would give true.
    return (dx > 100 && dy <= dx) || (dy > 50 && dy > dx);
  };
  Gesture(detector, state);
}
BENCHMARK(BM_BareThresholdGesture);

// The line holds no quotes, so the plain split can cut it at the blanks without breaking up a
// quoted argument.
const std::u16string kLine =
    u" --home --setting a=1 b=x=y --switchtopage Lumvik://Home\\main.page --settracefile \\QorLog\\trace.txt ";

void BM_SplitCommandLine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Lumvik::SplitCommandLine(kLine));
}
BENCHMARK(BM_SplitCommandLine);

void BM_BoostWhiteSpaceSplit(benchmark::State& state) {
  for (auto _ : state) {
    // A new vector in each round keeps the allocation of the result inside the measured time.
    std::vector<std::u16string> words;
    // Compression merges runs of blanks, but the blank at either end of the line still yields an
    // empty string: eight words give ten elements.
    boost::algorithm::split(
        words, kLine, [](char16_t unit) { return unit == u' ' || unit == u'\t'; }, boost::algorithm::token_compress_on);
    benchmark::DoNotOptimize(words);
  }
}
BENCHMARK(BM_BoostWhiteSpaceSplit);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv,
      {
          {"flick detector / bare threshold test, one gesture", "BM_VintrelGesture", "BM_BareThresholdGesture"},
          {"command-line splitter / white-space split", "BM_SplitCommandLine", "BM_BoostWhiteSpaceSplit"},
      });
}
