// Cold start of the shell on the demo device until its first frame is on
// disk, against a minimal program that only sets up EGL, OpenGL ES 1.1 and
// Lua and writes one cleared frame. Each iteration starts the program afresh
// (its own copy of the device, its own runtime folder), times it until the
// frame file is non-empty, then ends and reaps it untimed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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

// One run of a program: its own device copy, runtime folder, frame file and log.
struct RunFolders {
  ScratchFolder scratch;
  fs::path device, runtime, frame, log;

  bool Prepare() {
    if (scratch.path().empty()) return false;
    device = scratch.path() / "device";
    runtime = scratch.path() / "runtime";
    frame = scratch.path() / "frame.png";
    log = scratch.path() / "output.log";
    std::error_code error;
    fs::copy(DEMO_DEVICE_ROOT, device, fs::copy_options::recursive, error);
    if (error) return false;
    return mkdir(runtime.c_str(), 0700) == 0;
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("LUMVIK_") && !text.starts_with("EGL_PLATFORM=")) entries.emplace_back(text);
    }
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

enum class Ending { Terminate, ExitsByItself };

// Ends the program (the shell by SIGTERM, the baseline by itself) and reaps
// it; `reaped` is its status when it has already been reaped. A clean end is exit code 0.
bool EndAndReap(pid_t pid, Ending ending, std::optional<int> reaped) {
  if (!reaped) {
    if (ending == Ending::Terminate) kill(pid, SIGTERM);
    reaped = WaitForExit(pid, kExitTimeout);
  }
  if (!reaped) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
  }
  return WIFEXITED(*reaped) && WEXITSTATUS(*reaped) == 0;
}

// One cold start; the seconds until the frame file is non-empty, or an error text.
struct StartResult {
  double seconds = 0;
  std::string error;
};

StartResult TimeColdStart(const char* program, Ending ending) {
  RunFolders folders;
  if (!folders.Prepare()) return {0, "could not prepare the device copy and runtime folder"};
  const auto start = Clock::now();
  const std::optional<pid_t> pid = Spawn(program, folders);
  if (!pid) return {0, std::string("could not start ") + program};
  StartResult result;
  std::optional<int> reaped;
  for (;;) {
    if (FileHasContent(folders.frame)) {
      result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    if (reaped) return {0, "ended before its first frame: " + folders.LogTail()};
    if (Clock::now() - start > kFrameTimeout) {
      result.error = "no frame within 20 s";
      ending = Ending::Terminate;
      break;
    }
    int status = 0;
    if (waitpid(*pid, &status, WNOHANG) == *pid)
      reaped = status;  // one more look at the frame file
    else
      std::this_thread::sleep_for(kPollInterval);
  }
  if (!EndAndReap(*pid, ending, reaped) && result.error.empty())
    result.error = "did not end cleanly: " + folders.LogTail();
  return result;
}

void RunColdStarts(benchmark::State& state, const char* program, Ending ending) {
  for (auto _ : state) {
    const StartResult result = TimeColdStart(program, ending);
    if (!result.error.empty()) {
      state.SkipWithError(result.error.c_str());
      break;
    }
    state.SetIterationTime(result.seconds);
  }
}

void ColdStart_Lumvik(benchmark::State& state) { RunColdStarts(state, LUMVIK_PROGRAM, Ending::Terminate); }
BENCHMARK(ColdStart_Lumvik)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void ColdStart_MinimalFrame(benchmark::State& state) {
  RunColdStarts(state, STARTUP_BASELINE_PROGRAM, Ending::ExitsByItself);
}
BENCHMARK(ColdStart_MinimalFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"cold start to first frame", "ColdStart_Lumvik/iterations:5/manual_time",
                                "ColdStart_MinimalFrame/iterations:5/manual_time"}});
}
