// The Today item and LumvikActivateToday with the real lumvik program, on a
// copy of the demo device with a runtime folder of the test's own. The item
// runs on a host thread of this process, as in the Today screen; waits are
// bounded, and a shell that a test leaves behind is closed at its end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "platform/device/device_path.h"
#include "platform/events/event.h"
#include "platform/events/wait.h"
#include "platform/locale/system_time.h"
#include "platform/power/test_control.h"
#include "platform/process/test_control.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"
#include "platform/scheduler/scheduler.h"
#include "platform/scheduler/test_control.h"
#include "platform/windows/queue.h"
#include "platform/windows/test_control.h"
#include "platform/windows/window.h"
#include "tests/support/demo_device.h"
#include "tests/today/item_host.h"
#include "today/activate/activate_today.h"
#include "today/common/launch_record.h"
#include "today/common/shell_control.h"
#include "today/common/today_places.h"
#include "today/host/boot_readiness.h"
#include "today/host/schedule_runner.h"
#include "today/host/today_screen_window.h"
#include "today/item/today_item.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using today::TodayItemState;
using today_test::ItemHost;
using today_test::kShellTimeout;
using today_test::ShellLaunches;
using today_test::WaitUntil;

// The process id of the running shell's window; 0 when there is none.
pid_t ShellProcessId() {
  win::DWORD processId = 0;
  const win::HWND window = today::FindShellWindow();
  // GetWindowThreadProcessId returns 0 when the window has gone since FindShellWindow, so a shell
  // that is just closing also reads as 0 and the caller gets no stale id.
  return window && win::GetWindowThreadProcessId(window, &processId) ? static_cast<pid_t>(processId) : 0;
}

// SetUp points both this process and the programs it starts at the test's own folders. The tests
// then follow the shell from outside, by its window, its process handle, the launch count and the
// registry values.
class TodayShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/lumvik-today-XXXXXX";
    base_ = mkdtemp(pattern);
    CopyDemoDevice(base_ / "device");
    fs::create_directories(base_ / "runtime");
    fs::permissions(base_ / "runtime", fs::perms::owner_all);
    // The environment variables are for the programs that the tests launch later, so they must be
    // set before the first launch. SetRoot below does the same for this process.
    setenv("LUMVIK_DEVICE_ROOT", (base_ / "device").c_str(), 1);
    setenv("LUMVIK_RUNTIME_DIR", (base_ / "runtime").c_str(), 1);
    setenv("LUMVIK_FRAME_PNG", (base_ / "frame.png").c_str(), 1);
    setenv("EGL_PLATFORM", "surfaceless", 1);
    device::SetRoot(base_ / "device");
    // Reopened after SetRoot, so that the registry comes from the fresh copy and not from the
    // device of an earlier test.
    winreg::testing::Reopen();
    process::testing::Reset();
    // Mapped after the Reset, so that the Reset cannot drop the mapping. Tests that need another
    // program in the shell's place map the name again.
    process::MapProgram(today::kShellProgram, {LUMVIK_PROGRAM});
  }
  // The order matters: the shell is closed while the device root and the environment still belong
  // to this test, and the folder goes last, when the registry no longer uses it. An ItemHost local
  // to the test body is already destroyed here, so no item is left to start the shell again.
  void TearDown() override {
    const win::HWND shell = today::FindShellWindow();
    if (shell) today::CloseShellWindow(shell, today::CloseDelivery::kPost, today::OpenWindowProcess(shell), 20s);
    power::testing::Reset();
    process::testing::Reset();
    winreg::testing::Reopen();
    device::SetRoot({});
    RemoveWhileProgramsEnd(base_);
  }

  // A program a test started (LumvikActivateToday) may still be ending and
  // removing its own files (SQLite's -shm) while the folder goes: try again.
  static void RemoveWhileProgramsEnd(const fs::path& folder) {
    // The error_code overload reports a failure instead of throwing. With 50 attempts and 100 ms
    // between them, a folder that stays busy fails the test after about five seconds; a folder
    // that is already gone counts as removed.
    std::error_code error;
    for (int attempt = 0; attempt < 50; ++attempt) {
      fs::remove_all(folder, error);
      if (!error) return;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "cannot remove " << folder << ": " << error.message();
  }

  // The window wait is a poll interval times a count: 100 ms times 900 gives a shell up to 90 s to
  // show its window.
  static today::TodayItemOptions Options() {
    today::TodayItemOptions options;
    options.timing.windowPoll = 100ms;
    options.timing.windowPolls = 900;  // a cold shell start on a busy machine
    options.timing.closeWait = 20s;
    return options;
  }

  fs::path base_;
};

TEST_F(TodayShellTest, TheItemStartsTheShellAndStartsItAgainAfterAKill) {
  ItemHost host(Options());
  ASSERT_TRUE(host.Initialized());
  ASSERT_TRUE(host.WaitForState(TodayItemState::kRunning));
  const pid_t first = ShellProcessId();
  ASSERT_GT(first, 0);
  EXPECT_EQ(ShellLaunches(), 1);
  EXPECT_NE(today::ReadLastLaunch(), 0u);

  // SIGKILL cannot be caught, so the shell gets no chance to say goodbye; the item has to notice
  // the end of the process itself.
  kill(first, SIGKILL);
  // Both conditions are needed: just after the kill the state can still be kRunning from the first
  // shell, and the launch count rises before the second shell has its window.
  ASSERT_TRUE(WaitUntil([&] { return ShellLaunches() == 2 && host.State() == TodayItemState::kRunning; }));
  const pid_t second = ShellProcessId();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  // The first start had no record and left the count at 0; the second falls within 300 s of it and
  // is counted, which gives 1.
  EXPECT_EQ(today::ReadLaunchCounter(), 1u);
}

TEST_F(TodayShellTest, WithAutoLaunchOffOnlyATapStartsTheShellAndUnloadingTheDisabledItemClosesIt) {
  // Written before the host exists, so that the item finds the setting when it starts.
  winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, today::kShellSettingsKey, u"AutoLaunchToday", 0);
  auto host = std::make_unique<ItemHost>(Options());
  ASSERT_TRUE(host->WaitForState(TodayItemState::kIdle));
  EXPECT_EQ(ShellLaunches(), 0);
  host->Tap();
  ASSERT_TRUE(host->WaitForState(TodayItemState::kRunning));
  EXPECT_EQ(ShellLaunches(), 1);

  // The handle is taken while the window still exists; after the unload there is no window left
  // from which to get the process id.
  auto shell = process::ProcessHandle::Open(ShellProcessId());
  ASSERT_TRUE(shell.has_value());
  // The item has to be disabled before the host goes, because this test is about the unloading of
  // a disabled item.
  winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, today::kOurItemKey, today::kEnabledValue, 0);
  host.reset();
  EXPECT_TRUE(shell->WaitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(kShellTimeout)));
  EXPECT_EQ(today::ReadLastLaunch(), 0u);  // cleared when the item window went
}

TEST_F(TodayShellTest, ARunningShellIsWatchedNotStartedTwice) {
  process::Launched shell = process::LaunchProcess(today::kShellProgram, u"");
  ASSERT_TRUE(shell.process.has_value());
  // The window must be up before the item starts, since the item is meant to find a shell that is
  // already running.
  ASSERT_TRUE(WaitUntil([] { return ShellProcessId() != 0; }));
  ItemHost host(Options());
  ASSERT_TRUE(host.WaitForState(TodayItemState::kRunning));
  // The one launch is the test's own LaunchProcess above, so a start by the item would make it
  // two.
  EXPECT_EQ(ShellLaunches(), 1);
  EXPECT_EQ(ShellProcessId(), shell.process->Id());
}

TEST_F(TodayShellTest, AShellThatNeverShowsItsWindowEndsInTheFailedState) {
  process::MapProgram(today::kShellProgram, {"sleep", "2"});
  today::TodayItemOptions options = Options();
  options.timing.windowPolls = 3;
  options.timing.windowPoll = 10ms;
  ItemHost host(options);
  ASSERT_TRUE(host.WaitForState(TodayItemState::kFailed));
  EXPECT_EQ(ShellLaunches(), 1);
}

TEST_F(TodayShellTest, TheD3DEventClosesTheShellAndTheNextAutomaticStartIsRefused) {
  ItemHost host(Options());
  ASSERT_TRUE(host.WaitForState(TodayItemState::kRunning));
  auto shell = process::ProcessHandle::Open(ShellProcessId());
  ASSERT_TRUE(shell.has_value());

  // The name connects this event with the one the item waits for. With automatic reset, one Set
  // releases one wait and the event is then clear again.
  auto d3d = events::Event::CreateNamed(today::kD3DStartEvent, events::ResetMode::kAuto);
  ASSERT_TRUE(d3d);
  d3d->Set();
  EXPECT_TRUE(shell->WaitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(kShellTimeout)));
  ASSERT_TRUE(host.WaitForState(TodayItemState::kIdle));
  EXPECT_EQ(ShellLaunches(), 1);
  // A count of 5 is the value at which the relaunch guard refuses a start within the 300 s window,
  // so the automatic start after the close does not happen.
  EXPECT_EQ(today::ReadLaunchCounter(), 5u);  // set by the event; a refused attempt is not counted

  host.Tap();  // a tap ignores the guard and resets the count
  ASSERT_TRUE(host.WaitForState(TodayItemState::kRunning));
  EXPECT_EQ(ShellLaunches(), 2);
  EXPECT_EQ(today::ReadLaunchCounter(), 0u);
}

TEST_F(TodayShellTest, TheRestartProtocolClosesTheShellAndStartsItAfterTheEndEvent) {
  ItemHost host(Options());
  ASSERT_TRUE(host.WaitForState(TodayItemState::kRunning));
  const pid_t first = ShellProcessId();
  auto start = events::Event::CreateNamed(today::kRestartStartEvent, events::ResetMode::kAuto);
  auto ready = events::Event::CreateNamed(today::kRestartReadyEvent, events::ResetMode::kAuto);
  auto end = events::Event::CreateNamed(today::kRestartEndEvent, events::ResetMode::kAuto);
  // All three events exist before the first is set, so the item's answer cannot be missed.
  ASSERT_TRUE(start && ready && end);

  start->Set();
  // The result is the index of the event that was set, so 0 means ready; a timeout fails the test
  // here.
  ASSERT_EQ(events::WaitForAny({ready.get()}, 60s), 0);  // the shell is closed by now
  EXPECT_TRUE(WaitUntil([] { return ShellProcessId() == 0; }));
  // Still one launch: between ready and end the item must leave the shell closed.
  EXPECT_EQ(ShellLaunches(), 1);
  end->Set();
  ASSERT_TRUE(WaitUntil([&] { return ShellLaunches() == 2 && host.State() == TodayItemState::kRunning; }));
  EXPECT_NE(ShellProcessId(), first);
}

// The Today host with the LumvikToday library; ToggleLumvik runs as a program of its own.
TEST_F(TodayShellTest, ToggleLumvikMakesTheHostUnloadAndReloadTheItem) {
  // Written by the host thread before set_value and read here after the wait on the future, which
  // orders the two accesses.
  win::DWORD hostThread = 0;
  std::promise<void> ready;
  // The screen, its items and the message loop share one thread, because a window's messages go to
  // the queue of the thread that created it.
  std::thread host([&] {
    today::BootReadiness readiness;
    today::TodayScreenWindow screen(LUMVIK_TODAY_LIBRARY);
    screen.ReloadItems();
    hostThread = win::GetCurrentThreadId();
    ready.set_value();
    win::MSG message{};
    while (win::GetMessage(&message, 0, 0, 0)) win::DispatchMessage(&message);
  });
  ready.get_future().wait();
  // True when the program was started and ended within 30 s; its exit code is not looked at.
  const auto toggle = [] {
    process::Launched run = process::LaunchProcess(u"ToggleLumvik", u"");
    return run.process && run.process->WaitForExit(30s);
  };
  process::MapProgram(u"ToggleLumvik", {TOGGLE_LUMVIK_PROGRAM});

  ASSERT_TRUE(WaitUntil([] { return ShellProcessId() != 0; }));
  auto shell = process::ProcessHandle::Open(ShellProcessId());
  ASSERT_TRUE(shell.has_value());
  ASSERT_TRUE(toggle());  // off: the item is unloaded and closes the shell
  EXPECT_TRUE(shell->WaitForExit(30s));
  ASSERT_TRUE(toggle());  // on: loaded again, it starts the shell
  EXPECT_TRUE(WaitUntil([] { return ShellProcessId() != 0; }));
  // The two ToggleLumvik runs also go through LaunchProcess, but ShellLaunches leaves them out.
  EXPECT_EQ(ShellLaunches(), 2);

  // GetMessage returns 0 for WM_QUIT, which ends the loop; the screen is then destroyed on its own
  // thread before join returns.
  win::PostThreadMessage(hostThread, win::WM_QUIT, 0, 0);
  host.join();
}

TEST_F(TodayShellTest, ActivateTodayClosesTheShellOnlyWhenResuming) {
  process::Launched shell = process::LaunchProcess(today::kShellProgram, u"");
  ASSERT_TRUE(shell.process.has_value());
  ASSERT_TRUE(WaitUntil([] { return ShellProcessId() != 0; }));
  // 1234 is an arbitrary non-zero mark: it shows whether a run left LastLaunch alone or cleared
  // it.
  today::SaveLastLaunch(1234);
  std::vector<std::chrono::milliseconds> sleeps;
  today::ActivateTiming timing;
  timing.closeWait = 20s;
  // The replaced sleep records the pause instead of waiting, so the 5000 ms expected below cost
  // the test no time.
  timing.sleep = [&](std::chrono::milliseconds pause) { sleeps.push_back(pause); };

  power::testing::SetSystemPowerState(u"on");
  today::RunActivateToday(u"", timing);
  EXPECT_FALSE(shell.process->HasEnded());
  EXPECT_EQ(today::ReadLastLaunch(), 1234u);
  EXPECT_TRUE(sleeps.empty());

  power::testing::SetSystemPowerState(u"resuming");
  today::RunActivateToday(u"", timing);
  EXPECT_TRUE(shell.process->HasEnded());
  EXPECT_EQ(today::ReadLastLaunch(), 0u);
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>{5000ms});
  EXPECT_TRUE(scheduler::testing::AppointmentOf(today::kActivateTodayProgram).has_value());
}

// The device wakes up for the midnight appointment: the Today host's runner
// starts LumvikActivateToday as a program of its own, which reads "resuming"
// and closes the shell, then makes the next appointment.
TEST_F(TodayShellTest, TheDueAppointmentStartsActivateTodayWhichClosesTheShellAfterAResume) {
  process::MapProgram(today::kActivateTodayProgram, {LUMVIK_ACTIVATE_TODAY_PROGRAM});
  process::Launched shell = process::LaunchProcess(today::kShellProgram, u"");
  ASSERT_TRUE(shell.process.has_value());
  ASSERT_TRUE(WaitUntil([] { return ShellProcessId() != 0; }));
  today::SaveLastLaunch(1234);
  winlocale::SYSTEMTIME now{};
  winlocale::GetLocalTime(&now);
  // An appointment for the current time is due at once, so the runner can be called directly,
  // without waiting for a timer.
  ASSERT_TRUE(scheduler::CeRunAppAtTime(today::kActivateTodayProgram, &now));
  // Set before the runner starts the program, which reads the state in its own process.
  power::testing::SetSystemPowerState(u"resuming");

  today::ScheduleRunner::RunDueAppointments();
  ASSERT_EQ(process::testing::Launches().back().program, "\\windows\\LumvikActivateToday.exe");
  EXPECT_TRUE(process::testing::Launches().back().spawned);
  EXPECT_TRUE(shell.process->WaitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(kShellTimeout)));
  // The runner removes an appointment when it runs it, so one that exists now was made by the new
  // program. That program runs on its own, hence the wait; LastLaunch is read after it.
  EXPECT_TRUE(WaitUntil([] { return scheduler::testing::AppointmentOf(today::kActivateTodayProgram).has_value(); }));
  EXPECT_EQ(today::ReadLastLaunch(), 0u);
}

}  // namespace
