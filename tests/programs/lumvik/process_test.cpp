// The lumvik program as processes: single instance with the hand-over of
// command lines (quotes, a shell still starting, a hung shell), --close and
// SIGTERM, the first start's --home, start-up failures and a runtime folder
// that is not private, a registry that another process holds locked. Each test runs on a copy of the demo device in a
// temporary runtime folder, with bounded waits.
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
#include <string>
#include <vector>

#include "platform/posix/file_descriptor.h"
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
    const char* file;                  // under the device root; "" for the root itself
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
  EXPECT_NE(Errors(*shell).find("lumvikmain - " + warning), std::string::npos) << Errors(*shell);
  EXPECT_NE(Errors(*shell).find("lumvik: " + warning), std::string::npos);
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
