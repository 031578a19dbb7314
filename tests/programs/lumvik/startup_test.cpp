// Start-up in this process: a second start's bounded hand-over, the second
// termination signal, and the first instance, whose persistent setting
// "DisableNavigator" "true" keeps the navigation sensor closed. The
// hand-over tests come first: the first instance's window stays until the
// process ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/device/device_path.h"
#include "platform/drivers/test_control.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"
#include "platform/windows/termination_signals.h"
#include "platform/windows/test_control.h"
#include "platform/windows/windows.h"
#include "programs/lumvik/startup.h"
#include "services/store/store.h"

namespace {

using namespace std::chrono_literals;

// Gives each hand-over test a new temporary folder and points LUMVIK_RUNTIME_DIR to a subfolder
// that does not exist yet, so no test sees what another one left behind.
class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a string literal.
    char pattern[] = "/tmp/lumvik-handover-XXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("LUMVIK_RUNTIME_DIR", (folder_ / "runtime").c_str(), 1);  // made private on first use
  }
  void TearDown() override {
    // Cleared before the folder goes, so the variable never names a deleted path.
    unsetenv("LUMVIK_RUNTIME_DIR");
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(HandOverTest, WithoutAShellWindowTheWaitEndsWithAReasonAndAFailure) {
  // Taken before the call: with no window to find, the hand-over must use up at least one 200 ms
  // limit before it gives up, and the last check measures that.
  const auto start = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Lumvik::HandOverCommandLine(BString(u"--close"), {200ms, 200ms}), Lumvik::kHandOverFailedExitCode);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("did not answer in time"), std::string::npos);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST_F(HandOverTest, TheShellWindowGetsTheLineAndAnEmptyLineIsNotSent) {
  win::testing::StandInWindow shell(Lumvik::kShellClassName, Lumvik::kShellDefaultTitle);
  // An empty line counts as a success although the window receives no message at all.
  EXPECT_EQ(Lumvik::HandOverCommandLine(BString(u""), {0ms, 0ms}), 0);
  EXPECT_TRUE(shell.Received().empty());
  EXPECT_EQ(Lumvik::HandOverCommandLine(BString(u"--home"), {0ms, 0ms}), 0);
  EXPECT_EQ(shell.Received(win::WM_COPYDATA).size(), 1u);
}

// The body runs in a child process, so the blocked signals and the exit do not reach the test
// process. Exit code 1 means that the first signal brought no WM_CLOSE within about 10 s (1000
// polls of 10 ms), 2 that the second signal did not end the process within 60 s. The wanted code
// is 128 + 15 = 143.
TEST(TerminationSignalsDeathTest, ASecondSignalEndsAShellThatDoesNotClose) {
  EXPECT_EXIT(
      {
        win::BlockTerminationSignals();
        win::WatchTerminationSignals();
        win::testing::StandInWindow hung(u"Hung");  // takes the close and does nothing
        win::SetTerminationWindow(hung.Handle());
        kill(getpid(), SIGTERM);
        for (int i = 0; i < 1000 && hung.Received(win::WM_CLOSE).empty(); ++i) std::this_thread::sleep_for(10ms);
        if (hung.Received(win::WM_CLOSE).empty()) _exit(1);
        kill(getpid(), SIGTERM);
        std::this_thread::sleep_for(60s);
        _exit(2);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

// Root, environment and window are not restored at the end, so a test added after this one starts
// with them in place.
TEST(StartupTest, DisableNavigatorTrueNeverOpensTheSensor) {
  char pattern[] = "/tmp/lumvik-startup-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);
  std::filesystem::create_directories(root / "runtime");
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
  setenv("LUMVIK_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  // The final 0 keeps a value that the environment already holds.
  setenv("EGL_PLATFORM", "surfaceless", 0);
  device::SetRoot(root);
  // Root, registry, setting and driver control must all be ready before InitInstance runs.
  winreg::testing::Reopen();
  winreg::RegistrySetString(winreg::HKEY_CURRENT_USER, u"Software\\Qor\\Lumvik", u"DisableNavigator", u"true");
  drivers::testing::TestControl drivers;

  ASSERT_TRUE(Lumvik::InitInstance(nullptr, win::SW_SHOW));
  EXPECT_EQ(drivers.OpenCount(u"NAV1:"), 0);
  EXPECT_EQ(drivers.NavMode(), 0u);
  win::RECT rectangle;
  ASSERT_TRUE(win::GetWindowRect(win::FindWindow(Lumvik::kShellClassName, nullptr), &rectangle));
  EXPECT_EQ(rectangle.right - rectangle.left, 240);
  EXPECT_EQ(rectangle.bottom - rectangle.top, 268);
  EXPECT_EQ(rectangle.top, Lumvik::kShellWindowTop);
  std::uint32_t homeKey = 0;
  EXPECT_EQ(winreg::RegistryGetDWORD(winreg::HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\ChangeHomeByPostMessage",
                                     u"Lumvik", &homeKey),
            0);
  EXPECT_EQ(homeKey, Lumvik::kHomeKeyMessage);
  // A second InitInstance finds the window and declines.
  EXPECT_FALSE(Lumvik::InitInstance(nullptr, win::SW_SHOW));
}

}  // namespace
