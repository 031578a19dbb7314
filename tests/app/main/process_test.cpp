// The lumvik program as processes: single instance with the hand-over of
// command lines, --close, and a damaged start movie. Each test runs on a
// copy of the demo device in a temporary runtime folder, with bounded waits.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kStartTimeout = 60s;
constexpr auto kExitTimeout = 30s;

class Process {
 public:
  Process(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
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

class LumvikProcessTest : public ::testing::Test {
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

  std::unique_ptr<Process> Start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), LUMVIK_PROGRAM);
    return std::make_unique<Process>(arguments, environment_);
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

  fs::path base_;
  std::vector<std::string> environment_;
};

TEST_F(LumvikProcessTest, ASecondStartHandsItsLineOverAndCloseEndsTheShell) {
  auto shell = Start({});
  ASSERT_TRUE(shell->Started());
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(Run({"--switchtopage", "Lumvik://second.page"}), 0);
  EXPECT_EQ(Run({}), 0);  // nothing to hand over
  EXPECT_TRUE(shell->Running());
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
}

TEST_F(LumvikProcessTest, SigtermClosesTheShellCleanly) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  shell->Signal(SIGTERM);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
}

TEST_F(LumvikProcessTest, ADamagedStartMovieEndsTheProcessWithAnError) {
  std::ofstream(base_ / "device" / "Windows" / "Broken.molvo") << std::string(200, 'x');
  std::u16string description = u"\uFEFF<Lumvik MolvoPath=\"Broken.molvo\"/>";
  std::ofstream(base_ / "device" / "Windows" / "lumvik.xml", std::ios::binary)
      .write(reinterpret_cast<const char*>(description.data()),
             static_cast<std::streamsize>(description.size() * sizeof(char16_t)));
  EXPECT_EQ(Run({}), 2);
}

}  // namespace
