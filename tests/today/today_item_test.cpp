// The Today item's two threads without a shell: the shell's program is a
// stand-in that never shows a window. ThreadSanitizer runs these tests too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/process/process.h"
#include "platform/process/test_control.h"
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

// Unloading switches automatic starts off while the launcher thread may be
// about to read them: the desktop step holds the launcher thread until the
// unload has begun, with no synchronisation that would order the two threads.
TEST_F(TodayItemTest, UnloadingWhileTheLauncherDecidesEndsTheLauncherThread) {
  std::atomic<bool> unloading{false};
  today::TodayItemOptions options = Options();
  options.initializeDesktop = [&unloading] {
    while (!unloading.load(std::memory_order_relaxed)) std::this_thread::yield();
    std::this_thread::sleep_for(100ms);  // lets the item window's thread reach the unload
    return true;
  };
  auto host = std::make_unique<ItemHost>(options);
  unloading.store(true, std::memory_order_relaxed);
  host.reset();  // returns once the launcher thread has stopped
  EXPECT_LE(today_test::ShellLaunches(), 1);
}

TEST_F(TodayItemTest, UnloadingWhileTheShellWindowIsAwaitedEndsTheLauncherThread) {
  auto host = std::make_unique<ItemHost>(Options());
  ASSERT_TRUE(host->WaitForState(TodayItemState::kLaunching));
  host.reset();  // returns once the launcher thread has stopped
  EXPECT_EQ(today_test::ShellLaunches(), 1);
}

}  // namespace
