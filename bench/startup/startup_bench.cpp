// Cold start of the shell on the demo device until its first frame is on
// disk, against a minimal program that sets up EGL, OpenGL ES 1.1 and Lua and
// draws the same first frame with plain OpenGL ES calls (minimal_frame.cpp).
// Each iteration starts the program afresh (its own copy of the device, its
// own runtime folder), times it until the frame file is non-empty, reads its
// peak memory so far (VmHWM), then ends it by SIGTERM and reaps it untimed.
//
// Drawing the first quads makes Mesa compile its vertex and fragment
// programs, which its shader cache spares, so both programs run with the same
// cache state in two rows: warm (a cache folder filled by one untimed run of
// the same program first) and cold (an empty cache folder for every run).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/common/ratio_reporter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kFrameTimeout = std::chrono::seconds(20);
constexpr auto kExitTimeout = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::microseconds(500);

// A private scratch folder (0700, as the runtime folder must be), removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "startup_bench.XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One run of a program: its own device copy, runtime folder, frame file and
// log, and the Mesa shader cache folder it is given (its own empty one when none is).
struct RunFolders {
  ScratchFolder scratch;
  fs::path device, runtime, frame, log, shaderCache;

  bool Prepare(const fs::path& givenShaderCache) {
    if (scratch.path().empty()) return false;
    shaderCache = givenShaderCache.empty() ? scratch.path() / "shader-cache" : givenShaderCache;
    device = scratch.path() / "device";
    runtime = scratch.path() / "runtime";
    frame = scratch.path() / "frame.png";
    log = scratch.path() / "output.log";
    std::error_code error;
    fs::copy(DEMO_DEVICE_ROOT, device, fs::copy_options::recursive, error);
    if (error) return false;
    fs::create_directories(shaderCache, error);
    return !error && mkdir(runtime.c_str(), 0700) == 0;
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("LUMVIK_") && !text.starts_with("EGL_PLATFORM=") &&
          !text.starts_with("MESA_SHADER_CACHE") && !text.starts_with("MESA_GLSL_CACHE"))
        entries.emplace_back(text);
    }
    entries.push_back("MESA_SHADER_CACHE_DIR=" + shaderCache.string());
    entries.push_back("LUMVIK_DEVICE_ROOT=" + device.string());
    entries.push_back("LUMVIK_RUNTIME_DIR=" + runtime.string());
    entries.push_back("LUMVIK_FRAME_PNG=" + frame.string());
    entries.push_back("EGL_PLATFORM=surfaceless");
    return entries;
  }

  std::string LogTail() const {
    std::ifstream file(log);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    return all.size() > 400 ? all.substr(all.size() - 400) : all;
  }
};

// Starts `program` without a shell; its output goes to `folders.log`.
std::optional<pid_t> Spawn(const char* program, const RunFolders& folders) {
  const std::vector<std::string> environment = folders.Environment();
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, folders.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int result = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return std::nullopt;
  return pid;
}

bool FileHasContent(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// The exit status once `pid` has ended, or nothing when it outlives `timeout`.
std::optional<int> WaitForExit(pid_t pid, Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(kPollInterval);
  } while (Clock::now() < deadline);
  return std::nullopt;
}

// The program's peak resident memory so far in MiB (VmHWM), or nothing when
// it cannot be read.
std::optional<double> PeakMemoryMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("VmHWM:")) continue;
    std::istringstream fields(line.substr(6));
    double kibibytes = 0;
    if (fields >> kibibytes) return kibibytes / 1024;
  }
  return std::nullopt;
}

// Ends the program by SIGTERM, unless it has already been reaped with status
// `reaped`, and reaps it. A clean end is exit code 0.
bool EndAndReap(pid_t pid, std::optional<int> reaped) {
  if (!reaped) {
    kill(pid, SIGTERM);
    reaped = WaitForExit(pid, kExitTimeout);
  }
  if (!reaped) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
  }
  return WIFEXITED(*reaped) && WEXITSTATUS(*reaped) == 0;
}

// One cold start: the seconds until the frame file is non-empty and the peak
// memory then, or an error text.
struct StartResult {
  double seconds = 0;
  double peakMiB = 0;
  std::string error;
};

// Starts `program` with the shader cache folder `shaderCache` (an empty one of
// its own when that is empty) and times it to its first frame.
StartResult TimeColdStart(const char* program, const fs::path& shaderCache) {
  RunFolders folders;
  if (!folders.Prepare(shaderCache)) return {0, 0, "could not prepare the device copy and runtime folder"};
  const auto start = Clock::now();
  const std::optional<pid_t> pid = Spawn(program, folders);
  if (!pid) return {0, 0, std::string("could not start ") + program};
  StartResult result;
  std::optional<int> reaped;
  for (;;) {
    if (FileHasContent(folders.frame)) {
      result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      const std::optional<double> peak = reaped ? std::nullopt : PeakMemoryMiB(*pid);
      if (peak)
        result.peakMiB = *peak;
      else
        result.error = "could not read the peak memory at the first frame";
      break;
    }
    if (reaped) return {0, 0, "ended before its first frame: " + folders.LogTail()};
    if (Clock::now() - start > kFrameTimeout) {
      result.error = "no frame within 20 s";
      break;
    }
    int status = 0;
    if (waitpid(*pid, &status, WNOHANG) == *pid)
      reaped = status;  // one more look at the frame file
    else
      std::this_thread::sleep_for(kPollInterval);
  }
  if (!EndAndReap(*pid, reaped) && result.error.empty()) result.error = "did not end cleanly: " + folders.LogTail();
  return result;
}

bool HoldsFiles(const fs::path& folder) {
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::end(entry);
       entry.increment(error)) {
    if (entry->is_regular_file()) return true;
  }
  return false;
}

enum class ShaderCache { Warm, Cold };

// Peak memory at the first frame of every timed start, by program and cache state.
std::map<std::pair<std::string, ShaderCache>, std::vector<double>>& PeakMemories() {
  static std::map<std::pair<std::string, ShaderCache>, std::vector<double>> peaks;
  return peaks;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

void ColdStart(benchmark::State& state, const char* program, ShaderCache cache) {
  // A warm cache is filled by one untimed start and shared by the timed ones.
  ScratchFolder warmCache;
  if (cache == ShaderCache::Warm) {
    const StartResult warming = TimeColdStart(program, warmCache.path());
    if (!warming.error.empty() || !HoldsFiles(warmCache.path())) {
      state.SkipWithError(warming.error.empty() ? "the warming start left the shader cache empty"
                                                : warming.error.c_str());
      return;
    }
  }
  std::vector<double> peaks;
  for (auto _ : state) {
    const StartResult result = TimeColdStart(program, cache == ShaderCache::Warm ? warmCache.path() : fs::path());
    if (!result.error.empty()) {
      state.SkipWithError(result.error.c_str());
      break;
    }
    state.SetIterationTime(result.seconds);
    peaks.push_back(result.peakMiB);
  }
  if (state.error_occurred()) return;
  state.counters["peak_MiB"] = Median(peaks);
  std::vector<double>& all = PeakMemories()[{program, cache}];
  all.insert(all.end(), peaks.begin(), peaks.end());
}

BENCHMARK_CAPTURE(ColdStart, Lumvik_WarmShaderCache, LUMVIK_PROGRAM, ShaderCache::Warm)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdStart, MinimalFrame_WarmShaderCache, STARTUP_BASELINE_PROGRAM, ShaderCache::Warm)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdStart, Lumvik_ColdShaderCache, LUMVIK_PROGRAM, ShaderCache::Cold)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdStart, MinimalFrame_ColdShaderCache, STARTUP_BASELINE_PROGRAM, ShaderCache::Cold)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// "peak memory at first frame, <row> = Nx (A MiB against B MiB)", over the
// medians of all timed starts.
void PrintPeakMemory(const char* row, ShaderCache cache) {
  const auto& peaks = PeakMemories();
  const auto shell = peaks.find({LUMVIK_PROGRAM, cache});
  const auto floor = peaks.find({STARTUP_BASELINE_PROGRAM, cache});
  if (shell == peaks.end() || floor == peaks.end()) return;
  const double shellMiB = Median(shell->second), floorMiB = Median(floor->second);
  if (floorMiB <= 0) return;
  std::printf("peak memory at first frame, %s = %.2fx (%.1f MiB against %.1f MiB)\n", row, shellMiB / floorMiB,
              shellMiB, floorMiB);
}

}  // namespace

// Starts take long and swing with the load of a shared machine, so by
// default every row starts each program 25 times, one start at a time with
// the starts of all rows shuffled, and shows the medians; flags given on the
// command line come later and win.
int main(int argc, char** argv) {
  std::vector<char*> arguments{argv[0]};
  for (const char* flag : {"--benchmark_repetitions=25", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_display_aggregates_only=true"}) {
    arguments.push_back(const_cast<char*>(flag));
  }
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  const int result = bench::RunWithRatios(
      static_cast<int>(arguments.size()), arguments.data(),
      {{"cold start to first frame, warm shader cache", "ColdStart/Lumvik_WarmShaderCache/iterations:1/manual_time",
        "ColdStart/MinimalFrame_WarmShaderCache/iterations:1/manual_time"},
       {"cold start to first frame, cold shader cache", "ColdStart/Lumvik_ColdShaderCache/iterations:1/manual_time",
        "ColdStart/MinimalFrame_ColdShaderCache/iterations:1/manual_time"}});
  PrintPeakMemory("warm shader cache", ShaderCache::Warm);
  PrintPeakMemory("cold shader cache", ShaderCache::Cold);
  return result;
}
