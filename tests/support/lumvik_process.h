// The lumvik program as a process, for tests that run the real shell: a copy
// of the demo device and a private runtime folder per test, bounded waits,
// and a child that is killed if the test leaves it running. The test target
// defines LUMVIK_PROGRAM (the program's path) and depends on `lumvik`.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lumvik_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr auto kStartTimeout = 60s;
inline constexpr auto kExitTimeout = 30s;

class Process {
 public:
  // `errorFile`, when given, receives the child's standard error.
  Process(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const fs::path& errorFile = {}) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int signal) { kill(pid_, signal); }
  // The exit code, or -1 when the process did not end in time or was killed by a signal.
  int WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  bool Running() {
    int status = 0;
    return !exited_ && waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

class LumvikProcessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-process-XXXXXX";
    base_ = mkdtemp(pattern);
    fs::copy(fs::path(std::getenv("LUMVIK_SOURCE_DIR")) / "demo", base_ / "device", fs::copy_options::recursive);
    fs::create_directories(base_ / "runtime");
    fs::permissions(base_ / "runtime", fs::perms::owner_all);
    environment_ = {"LUMVIK_DEVICE_ROOT=" + (base_ / "device").string(),
                    "LUMVIK_RUNTIME_DIR=" + (base_ / "runtime").string(), "EGL_PLATFORM=surfaceless",
                    "LUMVIK_FRAME_PNG=" + (base_ / "frame.png").string()};
  }
  void TearDown() override { fs::remove_all(base_); }

  std::unique_ptr<Process> Start(std::vector<std::string> arguments, const fs::path& errorFile = {}) {
    arguments.insert(arguments.begin(), LUMVIK_PROGRAM);
    return std::make_unique<Process>(arguments, environment_, errorFile);
  }
  int Run(std::vector<std::string> arguments) { return Start(std::move(arguments))->WaitForExit(kExitTimeout); }

  // The first instance is up once its window is published and a frame is saved.
  bool WaitForShell(Process& shell) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline && shell.Running()) {
      if (fs::exists(base_ / "frame.png") && !fs::is_empty(base_ / "runtime")) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Whether `file` comes to hold `text` while `shell` runs, within the start timeout.
  bool WaitForText(Process& shell, const fs::path& file, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline && shell.Running()) {
      std::ifstream stream(file, std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
      if (content.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Replaces the device's page description (written as UTF-16 with its mark).
  void WritePageDescription(const std::u16string& text) {
    const std::u16string units = u"\uFEFF" + text;
    std::ofstream(base_ / "device" / "Windows" / "lumvik.xml", std::ios::binary)
        .write(reinterpret_cast<const char*>(units.data()), static_cast<std::streamsize>(units.size() * sizeof(char16_t)));
  }

  fs::path base_;
  std::vector<std::string> environment_;
};

}  // namespace lumvik_test
