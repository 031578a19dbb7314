// Named and unnamed events, and waiting on several things at once (events
// and processes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/events/event.h"
#include "platform/events/wait.h"
#include "platform/process/process.h"
#include "platform/process/test_control.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using events::Event;
using events::ResetMode;

// Gives each test its own runtime folder, open to the owner only and published through
// LUMVIK_RUNTIME_DIR.
class EventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/lumvik-events-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    setenv("LUMVIK_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
  }
  void TearDown() override {
    process::testing::Reset();
    unsetenv("LUMVIK_RUNTIME_DIR");
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_F(EventTest, AnAutoResetEventEndsOneWaitAndAManualOneEveryWaitUntilReset) {
  auto setter = Event::CreateNamed(u"SYSTEM/ShellAPIReady", ResetMode::kAuto);
  auto waiter = Event::CreateNamed(u"SYSTEM/ShellAPIReady", ResetMode::kAuto);  // the same event, opened again
  ASSERT_TRUE(setter && waiter);
  // Set through one object and waited on through the other, so the state belongs to the name. The
  // two Sets leave one signal: the first wait uses it up and the second times out.
  setter->Set();
  setter->Set();  // setting a set event changes nothing
  EXPECT_EQ(events::WaitForAny({waiter.get()}, 0ms), 0);
  EXPECT_EQ(events::WaitForAny({waiter.get()}, 0ms), events::kWaitTimedOut);

  auto manual = Event::CreateNamed(u"All_Awake", ResetMode::kManual);
  ASSERT_TRUE(manual);
  manual->Set();
  EXPECT_EQ(events::WaitForAny({manual.get()}, 0ms), 0);
  EXPECT_EQ(events::WaitForAny({manual.get()}, 0ms), 0);
  manual->Reset();
  EXPECT_FALSE(manual->IsSet());
  EXPECT_EQ(events::WaitForAny({manual.get()}, 10ms), events::kWaitTimedOut);
  EXPECT_EQ(Event::CreateNamed(u"", ResetMode::kAuto), nullptr);
}

TEST_F(EventTest, TheFirstSignalledEntryWinsAndAnEndedProcessCounts) {
  auto quit = Event::CreateUnnamed(ResetMode::kAuto);
  auto other = Event::CreateNamed(u"QOR_A9_RESTART_START", ResetMode::kAuto);
  ASSERT_TRUE(quit && other);
  // Set in the opposite order to the wait list, so the result 0 below comes from list position and
  // not from which was set first.
  other->Set();
  quit->Set();
  EXPECT_EQ(events::WaitForAny({quit.get(), other.get()}, 0ms), 0);
  // The first wait used up quit alone; other kept its signal and is now found at index 1.
  EXPECT_EQ(events::WaitForAny({quit.get(), other.get()}, 0ms), 1);

  process::MapProgram(u"\\Windows\\quick.exe", {"true"});
  process::Launched quick = process::LaunchProcess(u"\\Windows\\quick.exe", u"");
  ASSERT_TRUE(quick.process.has_value());
  // quit is no longer set, so index 1 can only mean the process ended. The 10 s is an upper limit,
  // not a delay.
  EXPECT_EQ(events::WaitForAny({quit.get(), &*quick.process}, 10s), 1);
  EXPECT_TRUE(quick.process->HasEnded());
  // Terminate reports false for a process that has already ended.
  EXPECT_FALSE(quick.process->Terminate());
  EXPECT_FALSE(process::LaunchProcess(u"\\Windows\\unmapped.exe", u"").process.has_value());
}

}  // namespace
