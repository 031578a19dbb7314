// The Today item's two threads without a shell: the shell's program is a
// stand-in that never shows a window. ThreadSanitizer runs these tests too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/display/display_escape.h"
#include "platform/display/test_control.h"
#include "platform/display/text_metrics.h"
#include "platform/library/test_control.h"
#include "platform/process/process.h"
#include "platform/process/test_control.h"
#include "platform/registry/registry.h"
#include "platform/windows/test_control.h"
#include "platform/windows/window.h"
#include "tests/support/registry_fixture.h"
#include "tests/today/item_host.h"
#include "today/common/today_places.h"
#include "today/item/today_item.h"

namespace {

using namespace std::chrono_literals;
using today::TodayItemState;
using today_test::ItemHost;

class TodayItemTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    std::filesystem::create_directories(root_ / "runtime");
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    setenv("LUMVIK_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    process::testing::Reset();
    process::MapProgram(today::kShellProgram, {"sleep", "3"});
  }
  void TearDown() override {
    process::testing::Reset();
    unsetenv("LUMVIK_DEVICE_PROGRAM");
    unsetenv("LUMVIK_RUNTIME_DIR");
    RegistryFixture::TearDown();
  }

  static today::TodayItemOptions Options() {
    today::TodayItemOptions options;
    options.timing.windowPoll = 100ms;
    options.timing.windowPolls = 900;  // longer than the test waits
    return options;
  }
};

std::atomic<bool> unloading{false};

std::int32_t InitializeOnceUnloading() {
  while (!unloading.load(std::memory_order_relaxed)) std::this_thread::yield();
  std::this_thread::sleep_for(100ms);  // lets the item window's thread reach the unload
  return 1;
}

std::atomic<int> refusals{0};

std::int32_t RefuseToInitialize() {
  ++refusals;
  return 0;
}

// Unloading switches automatic starts off while the launcher thread may be
// about to read them: the desktop library holds the launcher thread until the
// unload has begun, with no synchronisation that would order the two threads.
TEST_F(TodayItemTest, UnloadingWhileTheLauncherDecidesEndsTheLauncherThread) {
  library::testing::TestControl libraries;
  libraries.AddFunction(u"LumvikDesktop", u"Initialize", &InitializeOnceUnloading);
  unloading.store(false);
  auto host = std::make_unique<ItemHost>(Options());
  unloading.store(true, std::memory_order_relaxed);
  host.reset();  // returns once the launcher thread has stopped
  EXPECT_LE(today_test::ShellLaunches(), 1);
}

// Without a desktop library that initialises, the item stays hidden in its
// first state and starts nothing.
TEST_F(TodayItemTest, AMissingOrFailingDesktopLibraryLeavesTheItemHidden) {
  enum class Desktop { kNotInstalled, kWithoutInitialize, kRefusing };
  for (const Desktop desktop : {Desktop::kNotInstalled, Desktop::kWithoutInitialize, Desktop::kRefusing}) {
    SCOPED_TRACE(static_cast<int>(desktop));
    library::testing::TestControl libraries;
    libraries.FailLoads(desktop == Desktop::kNotInstalled);
    if (desktop == Desktop::kWithoutInitialize) libraries.AddLibrary(u"LumvikDesktop");
    if (desktop == Desktop::kRefusing) libraries.AddFunction(u"LumvikDesktop", u"Initialize", &RefuseToInitialize);
    refusals.store(0);
    ItemHost host(Options());
    ASSERT_TRUE(host.Initialized());
    if (desktop == Desktop::kRefusing) {
      ASSERT_TRUE(today_test::WaitUntil([] { return refusals.load() == 1; }));
    }
    std::this_thread::sleep_for(500ms);  // the launcher thread's time to go on, were it to
    EXPECT_EQ(host.State(), TodayItemState::kInitial);
    EXPECT_FALSE(win::IsWindowVisible(host.Window()));
    EXPECT_EQ(today_test::ShellLaunches(), 0);
    EXPECT_EQ(libraries.LoadedUses(u"LumvikDesktop"), 0);
  }
}

// The installed desktop library initialises; the display driver is told,
// and answers, before the shell starts.
TEST_F(TodayItemTest, TheDisplayDriverIsToldBeforeTheShellStarts) {
  display::testing::TestControl screen;
  ItemHost host(Options());
  ASSERT_TRUE(today_test::WaitUntil([] { return today_test::ShellLaunches() == 1; }));
  EXPECT_TRUE(win::IsWindowVisible(host.Window()));
  const std::vector<int> escapes = screen.Escapes();  // one per start so far
  ASSERT_FALSE(escapes.empty());
  EXPECT_EQ(std::count(escapes.begin(), escapes.end(), 100025), static_cast<long>(escapes.size()));
  const display::HDC context = display::GetDC(0);
  EXPECT_EQ(display::ExtEscape(context, 100025, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(display::ExtEscape(context, 100026, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(display::ExtEscape(context, 4711, 0, nullptr, 0, nullptr), 0);
  display::ReleaseDC(0, context);
}

// Without the logo the item is four lines high, a line being the screen
// font's height and 6; the screen's font is the engine's, measured through
// FreeType (DejaVu Sans at a 20-pixel em).
TEST_F(TodayItemTest, ItsLinesAreTheScreenFontsHeightAndSix) {
  ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, today::kShellSettingsKey, u"ShowLogo", 0),
            winreg::S_OK);
  const display::HDC context = display::GetDC(0);
  display::TEXTMETRICW metrics;
  ASSERT_TRUE(display::GetTextMetricsW(context, &metrics));
  EXPECT_GT(metrics.tmAscent, metrics.tmDescent);
  EXPECT_GT(metrics.tmDescent, 0);
  EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
  EXPECT_GE(metrics.tmHeight, 20);
  EXPECT_LE(metrics.tmHeight, 30);
  display::ReleaseDC(0, context);
  EXPECT_FALSE(display::GetTextMetricsW(context, &metrics)) << "a released context";

  ItemHost host(Options());
  EXPECT_EQ(host.ItemHeight(), 4 * (metrics.tmHeight + 6));
}

TEST_F(TodayItemTest, UnloadingWhileTheShellWindowIsAwaitedEndsTheLauncherThread) {
  auto host = std::make_unique<ItemHost>(Options());
  ASSERT_TRUE(host->WaitForState(TodayItemState::kLaunching));
  host.reset();  // returns once the launcher thread has stopped
  EXPECT_EQ(today_test::ShellLaunches(), 1);
}

// The phone program as this process sees it: a process it starts as
// "\windows\cprog.exe" is known by that name.
TEST_F(TodayItemTest, AStartedProcessIsKnownByItsDeviceProgramName) {
  process::MapProgram(u"\\windows\\cprog.exe", {"sleep", "5"});
  process::Launched phone = process::LaunchProcess(u"\\Windows\\CProg.exe", u"");
  ASSERT_TRUE(phone.process.has_value());
  const auto id = static_cast<std::uint32_t>(phone.process->Id());
  // The name shows once the program has started (an instant after the launch returns).
  EXPECT_TRUE(today_test::WaitUntil([id] { return !process::ProgramOfProcess(id).empty(); }, 10s));
  EXPECT_EQ(process::ProgramOfProcess(id), u"\\Windows\\CProg.exe");
  EXPECT_EQ(process::ProgramOfProcess(0), u"");
  phone.process->Terminate();
}

// While the radio is not ready, the item waits as long as the phone program
// holds the foreground; a ready radio, or the phone program leaving the front,
// lets it go on.
TEST_F(TodayItemTest, ThePhoneProgramInFrontHoldsTheStartUntilTheRadioIsReadyOrItLeaves) {
  setenv("LUMVIK_DEVICE_PROGRAM", "\\Windows\\cprog.exe", 1);  // this process plays the phone program
  struct Case {
    const char* name;
    bool radioReady;
    bool holds;
  };
  for (const Case& c : {Case{"radio not ready", false, true}, Case{"radio ready", true, false}}) {
    SCOPED_TRACE(c.name);
    process::testing::ClearLaunches();
    winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Radio Ready State",
                             c.radioReady ? 0xF : 0x7);
    win::testing::StandInWindow phone(u"CProgMain");
    ASSERT_TRUE(win::SetForegroundWindow(phone.Handle()));
    auto host = std::make_unique<ItemHost>(Options());
    if (c.holds) {
      std::this_thread::sleep_for(600ms);  // three of the item's polls
      EXPECT_EQ(today_test::ShellLaunches(), 0);
      EXPECT_FALSE(win::IsWindowVisible(host->Window()));
      win::ShowWindow(phone.Handle(), win::SW_HIDE);  // the phone program leaves the front
      EXPECT_TRUE(today_test::WaitUntil([] { return today_test::ShellLaunches() == 1; }));
    } else {
      EXPECT_TRUE(today_test::WaitUntil([] { return today_test::ShellLaunches() == 1; }));
    }
    host.reset();
  }
}

}  // namespace
