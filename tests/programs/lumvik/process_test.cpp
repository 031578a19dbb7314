// The lumvik program as processes: single instance with the hand-over of
// command lines (quotes, a shell still starting, a hung shell), --close and
// SIGTERM, the first start's --home, start-up failures and a runtime folder
// that is not private, a registry that another process holds locked, the SIM
// check on message 1444; the quiet debug output and the log file, --help, the
// player ending with its shell, and the run script on a clone of the tree. Each test runs on a copy of the demo
// device in a temporary runtime folder, with bounded waits.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/file_descriptor.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "tests/support/lumvik_process.h"

namespace {

using namespace lumvik_test;
using LumvikProcessTest = LumvikProcessFixture;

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

TEST_F(LumvikProcessTest, TheShellOpensItsContactsStoreWhileItStarts) {
  fs::remove(base_ / "device" / "contacts.db");
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
  EXPECT_TRUE(fs::exists(base_ / "device" / "contacts.db"));
}

// How many threads of the process carry `name`.
int ThreadsNamed(const Process& process, const std::string& name) {
  int count = 0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process.Pid()) + "/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    count += comm == name;
  }
  return count;
}

TEST_F(LumvikProcessTest, TheLauncherImageAndIconThreadsRunWhileTheShellRuns) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(ThreadsNamed(*shell, "lumvik-images"), 4);
  EXPECT_EQ(ThreadsNamed(*shell, "lumvik-icons"), 1);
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

// How many times `text` occurs in `in`.
std::size_t Occurrences(const std::string& in, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size())) ++count;
  return count;
}

// The SIM check runs after start-up and on every message 1444, reading the
// device's SIM state file; only a locked phone starts the SIM manager.
TEST_F(LumvikProcessTest, TheSimCheckStartsTheSimManagerOnlyForALockedPhone) {
  const fs::path simState = base_ / "device" / "Windows" / "sim_state.txt";
  std::ofstream(simState) << "2\n";
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  const std::string starting = ": starting Cardell.exe";
  ASSERT_TRUE(WaitForLogText(*shell, "The phone is locked (state 2)" + starting)) << Log();

  // This process finds the shell's window in the shell's runtime folder, for this test only.
  ::setenv("LUMVIK_RUNTIME_DIR", (base_ / "runtime").c_str(), 1);
  const std::unique_ptr<const char, void (*)(const char*)> runtimeFolderSet("LUMVIK_RUNTIME_DIR",
                                                                            [](const char* name) { ::unsetenv(name); });
  const win::HWND window = win::FindWindow(u"Lumvik", nullptr);
  ASSERT_NE(window, 0u);
  constexpr win::UINT kSimCheck = 1444;
  for (const char* notStarting : {"0", "1", "absent", "unavailable", "locked"}) {
    std::ofstream(simState) << notStarting << "\n";
    EXPECT_TRUE(win::SendMessageTimeout(window, kSimCheck, 0, 0, win::SMTO_NORMAL, 5000, nullptr)) << notStarting;
  }
  std::ofstream(simState) << "3\n";
  EXPECT_TRUE(win::SendMessageTimeout(window, kSimCheck, 0, 0, win::SMTO_NORMAL, 5000, nullptr));
  ASSERT_TRUE(WaitForLogText(*shell, "The phone is locked (state 3)" + starting)) << Log();
  EXPECT_EQ(Occurrences(Log(), starting), 2u) << Log();
  EXPECT_EQ(Occurrences(Errors(*shell), "phone-locked state could not be read"), 1u) << Errors(*shell);

  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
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
  EXPECT_EQ(Log().find("rejected"), std::string::npos) << Log();
  EXPECT_NE(Log().find(kHomePageShown), std::string::npos) << Log();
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
    const char* file;                  // under the device root; "" for the root itself
    std::optional<std::string> bytes;  // nullopt: the file is removed
    std::string reason;
    bool logged;  // also in the log ("lumvikmain", level 3), which goes to stderr here
  };
  // The text, then the file and why it could not be read.
  const std::string loadFailed = "Application::Launch could not load the configuration file. " +
                                 (base_ / "device" / "Windows" / "lumvik.xml").string() + " ";
  const Case cases[] = {
      {"missing lumvik.xml", "Windows/lumvik.xml", std::nullopt,
       loadFailed + "cannot be opened: No such file or directory", true},
      {"empty lumvik.xml", "Windows/lumvik.xml", "", loadFailed + "is empty", true},
      {"lumvik.xml in UTF-8", "Windows/lumvik.xml", "<Lumvik MolvoPath=\"Lumvik.kv\"/>",
       loadFailed + "is not UTF-16 with its byte-order mark", true},
      {"damaged lumvik.xml", "Windows/lumvik.xml",
       Utf16File(u"<Lumvik>\n  <Navigation>\n    <Page Name=x/>\n  </Navigation>\n</Lumvik>"),
       loadFailed + "does not parse: expected ' or \" at line 3", true},
      {"lumvik.xml without an element", "Windows/lumvik.xml", Utf16File(u"<!-- nothing -->"),
       loadFailed + "has no element", true},
      {"missing start movie", "Windows/lumvik.xml", Utf16File(u"<Lumvik MolvoPath=\"None.kv\"/>"),
       "Application::Launch could not create", true},
      {"missing sealed start movie", "Windows/lumvik.xml", Utf16File(u"<Lumvik MolvoPath=\"None.molvo\"/>"),
       "the start movie cannot be opened", false},
      {"missing device root", "", std::nullopt, "cannot start: the device root", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base_ / "device");
    CopyDemoDevice(base_ / "device");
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

// Another process holding the registry's write lock while the shell starts:
// start-up waits a bounded time in all, then goes on with default values.
TEST_F(LumvikProcessTest, ARegistryLockedByAnotherProcessDelaysStartUpOnlyBriefly) {
  sqlite3* registry = nullptr;
  ASSERT_EQ(sqlite3_open((base_ / "device" / "registry.db").c_str(), &registry), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(registry, "PRAGMA journal_mode=WAL; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto started = std::chrono::steady_clock::now();
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell)) << Errors(*shell);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  const std::string warning = "The registry is locked by another process: start-up goes on with default values";
  EXPECT_TRUE(WaitForLogText(*shell, warning)) << Log();
  EXPECT_TRUE(WaitForErrorText(*shell, "lumvikmain - " + warning)) << Errors(*shell);
  sqlite3_exec(registry, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(registry);
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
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

namespace {

using namespace lumvik_test;

class LumvikProgramTest : public LumvikProcessFixture {
 protected:
  // The players the process `parent` started.
  static std::vector<pid_t> PlayersOf(pid_t parent) {
    std::vector<pid_t> players;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string stat;
      std::getline(std::ifstream(entry.path() / "stat"), stat);
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos ||
          stat.substr(stat.find('(') + 1, close - stat.find('(') - 1) != "lumvik-tunedeck")
        continue;
      std::istringstream rest(stat.substr(close + 2));
      char state = 0;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent && state != 'Z') players.push_back(std::stoi(name));
    }
    return players;
  }
  // The player the music page started for `shell`, waited for.
  static std::optional<pid_t> AwaitPlayerOf(Process& shell) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline && shell.Running()) {
      const auto players = PlayersOf(shell.Pid());
      if (!players.empty()) return players.front();
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }
  // Whether the process `pid` ends within the exit timeout (a zombie counts as ended).
  static bool Ends(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string stat;
      std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos || stat[close + 2] == 'Z') return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
};

TEST_F(LumvikProgramTest, TheDebugOutputIsQuietAndTheLogHasItsHome) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(Run({"--home"}), 0);
  EXPECT_EQ(LastErrors(), "");
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
  const std::string errors = Errors(*shell);
  for (const char* debugLine : {"WM_PAINT", "QorAPI: PROCESS_ATTACH", "+QorNavOpen", "TDDB: ", "Select took"})
    EXPECT_EQ(errors.find(debugLine), std::string::npos) << debugLine << " in\n" << errors;
  EXPECT_NE(Log().find(std::string(" debug lumvikmain - Got WM_PAINT message!\n")), std::string::npos) << Log();
  EXPECT_NE(Log().find(kHomePageShown), std::string::npos);
  EXPECT_EQ(fs::status(LogFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  environment_.push_back("LUMVIK_DEBUG_OUTPUT=1");
  fs::remove(base_ / "frame.png");
  shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
  EXPECT_NE(Errors(*shell).find("QorAPI: PROCESS_ATTACH"), std::string::npos) << Errors(*shell);
}

TEST_F(LumvikProgramTest, HelpPrintsTheOptionsWithoutReachingAShell) {
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    EXPECT_EQ(Run({help}), 0);
    for (const char* option : {"Usage: lumvik", "--switchtopage", "--close", "--home", "-h [ --help ]"})
      EXPECT_NE(LastOutput().find(option), std::string::npos) << option << " in\n" << LastOutput();
    EXPECT_TRUE(fs::is_empty(base_ / "runtime")) << "no shell was started or looked for";
  }
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(Run({"--close", "--help"}), 0);
  EXPECT_TRUE(shell->Running()) << "the running shell did not get the line";
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
}

TEST_F(LumvikProgramTest, ThePlayerEndsWithTheShellThatStartedIt) {
  for (bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "the shell is killed" : "the shell closes");
    fs::remove(base_ / "frame.png");
    auto shell = Start({"--switchtopage", "Lumvik://music.page"});
    ASSERT_TRUE(WaitForShell(*shell));
    const std::optional<pid_t> player = AwaitPlayerOf(*shell);
    ASSERT_TRUE(player) << "the music page started no player";
    if (crash) {
      shell->Signal(SIGKILL);
      shell->WaitForExit(kExitTimeout);
    } else {
      EXPECT_EQ(Run({"--close"}), 0);
      EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
    }
    EXPECT_TRUE(Ends(*player));
  }
}

}  // namespace

namespace {

using namespace lumvik_test;

// The run script on a temporary clone of the source tree (its working state,
// uncommitted changes included), with the program already built.
class RunScriptTest : public LumvikProcessFixture {
 protected:
  void SetUp() override {
    LumvikProcessFixture::SetUp();
    source_ = std::getenv("LUMVIK_SOURCE_DIR");
    if (!fs::exists(source_ / ".git")) GTEST_SKIP() << "the source tree is not a git checkout";
    clone_ = base_ / "clone";
    // A commit of the working state that leaves the source tree as it is.
    std::string state = Shell("git -C '" + source_.string() + "' stash create");
    if (state.empty()) state = Shell("git -C '" + source_.string() + "' rev-parse HEAD");
    Shell("git clone --quiet --shared --no-checkout '" + source_.string() + "' '" + clone_.string() + "'");
    Shell("git -C '" + clone_.string() + "' checkout --quiet '" + state.substr(0, state.find('\n')) + "'");
    ASSERT_TRUE(fs::exists(clone_ / "scripts" / "run.sh"));
  }

  // The output of a shell command.
  static std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
      char buffer[4096];
      for (std::size_t read; (read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, read);
      ::pclose(pipe);
    }
    return output;
  }

  // run.sh of the clone, on its own working copy of the demo device, with
  // the programs of `build` (the test's own build by default).
  // `deviceRoot` replaces the working copy when given.
  std::unique_ptr<Process> StartRunScript(const std::vector<std::string>& arguments,
                                          const fs::path& build = std::getenv("LUMVIK_BINARY_DIR"),
                                          const fs::path& deviceRoot = {}) {
    std::vector<std::string> argv = {"/bin/bash", (clone_ / "scripts" / "run.sh").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {"LUMVIK_BUILD_DIR=" + build.string(),
                                            "LUMVIK_DEVICE_ROOT=" + deviceRoot.string()};
    for (const std::string& variable : environment_) {
      if (!variable.starts_with("LUMVIK_DEVICE_ROOT=")) environment.push_back(variable);
    }
    return StartProgram(argv, environment);
  }

  fs::path source_;
  fs::path clone_;
};

TEST_F(RunScriptTest, TheDemoRunsOnACopyAndTheCheckoutStaysClean) {
  auto shell = StartRunScript({});
  ASSERT_TRUE(WaitForShell(*shell)) << Errors(*shell);
  // A forward finds only the shell program in its build tree: seeding the
  // registry or installing cities.db there would fail the script.
  const fs::path shellOnly = base_ / "shell-only-build";
  fs::create_directories(shellOnly / "programs" / "lumvik");
  fs::create_symlink(fs::path(std::getenv("LUMVIK_BINARY_DIR")) / "programs" / "lumvik" / "lumvik",
                     shellOnly / "programs" / "lumvik" / "lumvik");
  auto forward = StartRunScript({"--switchtopage", "Lumvik://second.page"}, shellOnly);
  EXPECT_EQ(forward->WaitForExit(kExitTimeout), 0) << "a forward builds and seeds nothing: " << LastErrors();
  EXPECT_TRUE(WaitForLogText(*shell, "Navigate in complete: Lumvik://second.page"));
  auto close = StartRunScript({"--close"});
  EXPECT_EQ(close->WaitForExit(kExitTimeout), 0) << LastErrors();
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);

  EXPECT_TRUE(fs::exists(clone_ / "build" / "device" / "registry.db"));
  EXPECT_TRUE(fs::exists(clone_ / "build" / "device" / "Windows" / "qor" / "databases" / "cities.db"));
  const std::string clone = "git -C '" + clone_.string() + "' ";
  EXPECT_EQ(Shell(clone + "status --porcelain"), "");
  EXPECT_EQ(Shell(clone + "status --porcelain --ignored -- demo"), "");
}

// A mistyped device root is refused before anything is made or written in it.
TEST_F(RunScriptTest, AMissingDeviceRootIsRefusedWithNothingWritten) {
  const fs::path typo = base_ / "devcie";
  auto run = StartRunScript({}, std::getenv("LUMVIK_BINARY_DIR"), typo);
  EXPECT_EQ(run->WaitForExit(kExitTimeout), 1);
  EXPECT_NE(LastErrors().find("lumvik: cannot start: the device root " + typo.string() + " is not a folder"),
            std::string::npos)
      << LastErrors();
  EXPECT_FALSE(fs::exists(typo));
  EXPECT_TRUE(fs::is_empty(base_ / "runtime")) << "no shell was started";
}

}  // namespace
