// The lumvik program as a process, for tests that run the real shell: a copy
// of the demo device, a private runtime folder and state folder (which holds
// the shell's log) per test, each process's standard error and output in
// files of its own, bounded waits, and a child that is killed if the test
// leaves it running. The test target defines
// LUMVIK_PROGRAM (the program's path) and depends on `lumvik`.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/demo_device.h"
#include "tests/support/helper_process.h"

namespace lumvik_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr auto kStartTimeout = 60s;
inline constexpr auto kExitTimeout = 30s;
inline constexpr const char* kHomePageShown = "Navigate in complete: Lumvik://main.page";

// kOwn: the process leads a process group of its own, so that a signal to
// that group does not reach the test.
enum class ProcessGroup { kShared, kOwn };

class Process : public ChildProcess {
 public:
  // Standard error goes to the file `errors`, standard output to `output` when one is given.
  Process(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const fs::path& errors, const fs::path& output = {}, ProcessGroup group = ProcessGroup::kShared) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The given variables replace those of this process with the same names.
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable; ++variable) {
      const std::string_view inherited = *variable;
      const std::string_view name = inherited.substr(0, inherited.find('=') + 1);
      const bool replaced = std::any_of(environment.begin(), environment.end(),
                                        [&](const std::string& given) { return given.starts_with(name); });
      if (!replaced) variables.emplace_back(inherited);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!output.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (group == ProcessGroup::kOwn) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int signal) { kill(pid_, signal); }
  bool Running() {
    int status = 0;
    return !exited_ && waitpid(pid_, &status, WNOHANG) == 0;
  }
};

// The bytes of a UTF-16 file with its byte-order mark, as lumvik.xml is kept.
inline std::string Utf16File(const std::u16string& text) {
  const std::u16string marked = u"\uFEFF" + text;
  return std::string(reinterpret_cast<const char*>(marked.data()), marked.size() * sizeof(char16_t));
}

class LumvikProcessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-process-XXXXXX";
    base_ = mkdtemp(pattern);
    CopyDemoDevice(base_ / "device");
    fs::create_directories(base_ / "runtime");
    fs::permissions(base_ / "runtime", fs::perms::owner_all);
    environment_ = {"LUMVIK_DEVICE_ROOT=" + (base_ / "device").string(),
                    "LUMVIK_RUNTIME_DIR=" + (base_ / "runtime").string(), "EGL_PLATFORM=surfaceless",
                    "LUMVIK_FRAME_PNG=" + (base_ / "frame.png").string(),
                    "XDG_STATE_HOME=" + (base_ / "state").string()};
  }
  void TearDown() override { fs::remove_all(base_); }

  // Each process's standard error and output go to files of their own, read
  // by Errors and LastOutput (standard output to `output` when one is given).
  std::unique_ptr<Process> Start(std::vector<std::string> arguments, const fs::path& output = {}) {
    arguments.insert(arguments.begin(), LUMVIK_PROGRAM);
    return StartProgram(arguments, environment_, output);
  }
  std::unique_ptr<Process> StartProgram(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& environment, const fs::path& output = {},
                                        ProcessGroup group = ProcessGroup::kShared) {
    const std::string number = std::to_string(++started_);
    const fs::path errors = base_ / ("stderr-" + number);
    lastOutput_ = output.empty() ? base_ / ("stdout-" + number) : output;
    auto process = std::make_unique<Process>(arguments, environment, errors, lastOutput_, group);
    errors_[process->Pid()] = errors;
    lastErrors_ = errors;
    return process;
  }
  int Run(std::vector<std::string> arguments) { return Start(std::move(arguments))->WaitForExit(kExitTimeout); }
  std::string Errors(const Process& process) { return ReadFile(errors_[process.Pid()]); }
  // Standard error and output of the process started last.
  std::string LastErrors() { return ReadFile(lastErrors_); }
  std::string LastOutput() { return ReadFile(lastOutput_); }
  // The shell's log (every level; stderr has only its warnings and errors).
  fs::path LogFile() const { return base_ / "state" / "lumvik" / "lumvik.log"; }
  std::string Log() const { return ReadFile(LogFile()); }
  static std::string ReadFile(const fs::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  void WriteDescription(const std::u16string& description) {
    std::ofstream(base_ / "device" / "Windows" / "lumvik.xml", std::ios::binary) << Utf16File(description);
  }

  // Whether the standard error of `shell` comes to hold `text` while it runs, within the start timeout.
  bool WaitForErrorText(Process& shell, const std::string& text) {
    return WaitWhileRunning(shell, [&] { return Errors(shell).find(text) != std::string::npos; });
  }
  // Whether the shell's log comes to hold `text` while `shell` runs, within the start timeout.
  bool WaitForLogText(Process& shell, const std::string& text) {
    return WaitWhileRunning(shell, [&] { return Log().find(text) != std::string::npos; });
  }
  template <class Condition>
  static bool WaitWhileRunning(Process& shell, Condition holds) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline && shell.Running()) {
      if (holds()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The first instance is up once its window is published and a frame is saved.
  bool WaitForShell(Process& shell) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline && shell.Running()) {
      if (fs::exists(base_ / "frame.png") && !fs::is_empty(base_ / "runtime")) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The second start has opened the lock file: it is looking at the lock.
  bool WaitUntilItHoldsTheLockFile(Process& process) {
    const fs::path fds = "/proc/" + std::to_string(process.Pid()) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline && process.Running()) {
      std::error_code error;
      for (const auto& fd : fs::directory_iterator(fds, error)) {
        if (fs::read_symlink(fd.path(), error).filename() == "mutex-4c756d76696b.lock") return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  fs::path base_;
  std::vector<std::string> environment_;
  int started_ = 0;
  std::map<pid_t, fs::path> errors_;
  fs::path lastErrors_;
  fs::path lastOutput_;
};

}  // namespace lumvik_test
