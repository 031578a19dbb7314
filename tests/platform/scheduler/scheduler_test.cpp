// The scheduler's run-at-time: one appointment per program, kept in the device's schedule file.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/device_path.h"
#include "platform/scheduler/scheduler.h"
#include "platform/scheduler/test_control.h"

namespace {

namespace fs = std::filesystem;

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-scheduler-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array rather than a
    // pointer to a literal.
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "Windows");
    device::SetRoot(root_);
  }
  void TearDown() override {
    // The root outlives the fixture, so it is cleared before the folder is deleted and no later
    // code resolves paths into a removed directory.
    device::SetRoot({});
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_F(SchedulerTest, ASecondAppointmentOfAProgramReplacesTheFirst) {
  // The third field is the day of the week, left at 0, and the fourth is the day: these are 1 May
  // and 2 May 2026.
  const winlocale::SYSTEMTIME first{2026, 5, 0, 1, 0, 0, 0, 0};
  const winlocale::SYSTEMTIME second{2026, 5, 0, 2, 0, 0, 0, 0};
  ASSERT_TRUE(scheduler::CeRunAppAtTime(u"\\windows\\Daily.exe", &first));
  ASSERT_TRUE(scheduler::CeRunAppAtTime(u"\\windows\\Other.exe", &first));
  // Differs from the first path only in case, so it must overwrite day 1 with day 2 while
  // Other.exe keeps day 1.
  ASSERT_TRUE(scheduler::CeRunAppAtTime(u"\\Windows\\DAILY.exe", &second));
  EXPECT_EQ(scheduler::testing::AppointmentOf(u"\\windows\\daily.exe")->wDay, 2);
  EXPECT_EQ(scheduler::testing::AppointmentOf(u"\\windows\\other.exe")->wDay, 1);
  // A null time removes the program's appointment and still reports success.
  ASSERT_TRUE(scheduler::CeRunAppAtTime(u"\\windows\\Daily.exe", nullptr));
  EXPECT_FALSE(scheduler::testing::AppointmentOf(u"\\windows\\daily.exe").has_value());
  // There is no month 13, so the call must return false.
  const winlocale::SYSTEMTIME invalid{2026, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(scheduler::CeRunAppAtTime(u"\\windows\\Daily.exe", &invalid));
}

}  // namespace
