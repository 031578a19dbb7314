// The lumvik program as processes: single instance with the hand-over of
// command lines (quotes, a shell still starting, a hung shell), --close and
// SIGTERM, the first start's --home, start-up failures and a runtime folder
// that is not private. Each test runs on a copy of the demo device in a
// temporary runtime folder, with bounded waits.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/file_descriptor.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kStartTimeout = 60s;
constexpr auto kExitTimeout = 30s;
constexpr const char* kHomePageShown = "Navigate in complete: Lumvik://main.page";

class Process {
 public:
  // Standard error goes to the file `errors`.
  Process(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const fs::path& errors) {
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
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  pid_t Pid() const { return pid_; }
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

// The bytes of a UTF-16 file with its byte-order mark, as lumvik.xml is kept.
std::string Utf16File(const std::u16string& text) {
  const std::u16string marked = u"\uFEFF" + text;
  return std::string(reinterpret_cast<const char*>(marked.data()), marked.size() * sizeof(char16_t));
}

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

  // Each process's standard error goes to its own file, read by Errors.
  std::unique_ptr<Process> Start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), LUMVIK_PROGRAM);
    const fs::path errors = base_ / ("stderr-" + std::to_string(++started_));
    auto process = std::make_unique<Process>(arguments, environment_, errors);
    errors_[process->Pid()] = errors;
    lastErrors_ = errors;
    return process;
  }
  int Run(std::vector<std::string> arguments) { return Start(std::move(arguments))->WaitForExit(kExitTimeout); }
  std::string Errors(const Process& process) { return ReadFile(errors_[process.Pid()]); }
  // Standard error of the process started last.
  std::string LastErrors() { return ReadFile(lastErrors_); }
  static std::string ReadFile(const fs::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  void WriteDescription(const std::u16string& description) {
    std::ofstream(base_ / "device" / "Windows" / "lumvik.xml", std::ios::binary) << Utf16File(description);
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
  WriteDescription(u"<Lumvik MolvoPath=\"Broken.molvo\"/>");
  EXPECT_EQ(Run({}), 2);
  EXPECT_NE(LastErrors().find("trailer does not match"), std::string::npos) << LastErrors();
}

TEST_F(LumvikProcessTest, AnArgumentWithQuotesReachesTheShellAsOneArgument) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(Run({"--switchtopage", "x\" --close"}), 0);
  EXPECT_EQ(Run({"--switchtopage", "c:\\dir\\", "--uimode", "a \\\" --close"}), 0);
  // The shell still takes lines: neither line closed it.
  EXPECT_EQ(Run({"--uimode", "normal"}), 0);
  EXPECT_TRUE(shell->Running());
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
}

TEST_F(LumvikProcessTest, TheFirstStartTakesHomeFromItsOwnLine) {
  auto shell = Start({"--home"});
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
  EXPECT_EQ(Errors(*shell).find("rejected"), std::string::npos) << Errors(*shell);
  EXPECT_NE(Errors(*shell).find(kHomePageShown), std::string::npos) << Errors(*shell);
}

TEST_F(LumvikProcessTest, ALineHandedOverWhileTheShellStartsIsDelivered) {
  // This test holds the single-instance lock, as a shell that is starting
  // would, while a second start begins to wait for its window.
  const posix::FileDescriptor lock(
      ::open((base_ / "runtime" / "mutex-4c756d76696b.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(::flock(lock.Get(), LOCK_EX | LOCK_NB), 0);
  auto second = Start({"--close"});
  ASSERT_TRUE(WaitUntilItHoldsTheLockFile(*second));
  std::this_thread::sleep_for(100ms);  // its lock attempt follows the opening at once
  ASSERT_EQ(::flock(lock.Get(), LOCK_UN), 0);
  auto shell = Start({});
  EXPECT_EQ(second->WaitForExit(kExitTimeout), 0) << Errors(*second);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0) << "the handed-over --close ended it";
}

TEST_F(LumvikProcessTest, AHungShellDoesNotHangASecondStart) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  shell->Signal(SIGSTOP);
  EXPECT_EQ(Run({"--home"}), 1);
  EXPECT_NE(LastErrors().find("did not answer in time"), std::string::npos) << LastErrors();
  shell->Signal(SIGCONT);
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
}

TEST_F(LumvikProcessTest, StartUpFailuresSayWhyAndEndTheProcessWithAnError) {
  struct Case {
    const char* name;
    const char* file;          // under the device root; "" for the root itself
    std::optional<std::string> bytes;  // nullopt: the file is removed
    const char* reason;
    bool logged;  // also in the log ("lumvikmain", level 3), which goes to stderr here
  };
  const char* kLoadFailed = "Application::Launch could not load the configuration file.";
  const Case cases[] = {
      {"missing lumvik.xml", "Windows/lumvik.xml", std::nullopt, kLoadFailed, true},
      {"empty lumvik.xml", "Windows/lumvik.xml", "", kLoadFailed, true},
      {"damaged lumvik.xml", "Windows/lumvik.xml", Utf16File(u"<Lumvik MolvoPath=\"x"), kLoadFailed, true},
      {"missing start movie", "Windows/lumvik.xml", Utf16File(u"<Lumvik MolvoPath=\"None.kv\"/>"),
       "Application::Launch could not create", true},
      {"missing device root", "", std::nullopt, "cannot start: the device root", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base_ / "device");
    fs::copy(fs::path(std::getenv("LUMVIK_SOURCE_DIR")) / "demo", base_ / "device", fs::copy_options::recursive);
    const fs::path damaged = base_ / "device" / c.file;
    if (c.bytes) {
      std::ofstream(damaged, std::ios::binary) << *c.bytes;
    } else {
      fs::remove_all(damaged);
    }
    const int exitCode = Run({});
    EXPECT_NE(exitCode, 0);
    EXPECT_NE(exitCode, -1) << "ended in time";
    EXPECT_NE(LastErrors().find(std::string("lumvik: ") + c.reason), std::string::npos) << LastErrors();
    if (c.logged) {
      EXPECT_NE(LastErrors().find(std::string("lumvikmain - ") + c.reason), std::string::npos) << LastErrors();
    }
  }
}

TEST_F(LumvikProcessTest, ARuntimeFolderThatIsNotPrivateIsRefused) {
  fs::permissions(base_ / "runtime", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(Run({}), 1);
  EXPECT_NE(LastErrors().find("it must be 0700"), std::string::npos) << LastErrors();
  EXPECT_NE(LastErrors().find("lumvik: cannot start"), std::string::npos) << LastErrors();

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
  fs::permissions(base_ / "runtime", fs::perms::owner_all);
  ASSERT_EQ(::chown((base_ / "runtime").c_str(), 65534, 65534), 0);
  EXPECT_EQ(Run({}), 1);
  EXPECT_NE(LastErrors().find("belongs to user 65534"), std::string::npos) << LastErrors();
  EXPECT_FALSE(fs::exists(base_ / "frame.png")) << "no shell ran";
}

}  // namespace
