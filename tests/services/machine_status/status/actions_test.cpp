// The actions of MachineStatus: the next alarm (including alarms stored in
// any order), appointment expiry, the system-time refresh, the phone number
// from the telephony lines, and the push-mail synchronisation thread, also
// without a main Dispatcher.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/debug/debug_output.h"
#include "platform/debug/problem_report.h"
#include "platform/systemtime/test_control.h"
#include "services/machine_status/status/machine_status.h"
#include "tests/support/status_fixture.h"
#include "tests/support/time_zone.h"

using namespace Lumvik::Services;

namespace {

constexpr std::int64_t kFirstOfJanuary2026 = 1767225600;  // a Thursday, 00:00 UTC
// Seconds from 1601-01-01, where file times begin, to 1970-01-01, where Unix time begins.
constexpr std::int64_t kFileTimeEpochOffset = 11644473600;

// A moment of January 2026 (UTC): the 4th is a Sunday, the 5th a Monday.
std::chrono::system_clock::time_point January(int day, int hour, int minute) {
  // Day 1 adds nothing, hence day - 1. January(5, 10, 0) adds 4 * 86400 + 36000 = 381600 seconds
  // and gives 1767607200.
  return std::chrono::system_clock::time_point(
      std::chrono::seconds(kFirstOfJanuary2026 + (day - 1) * 86400 + hour * 3600 + minute * 60));
}

// Builds a registry file time: 100-nanosecond units since 1601, ten million to the second, as
// eight bytes with the lowest first. Fractions of a second are dropped, which does no harm to the
// whole minutes used here.
std::vector<std::uint8_t> FileTimeBytes(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  const auto value = static_cast<std::uint64_t>(seconds + kFileTimeEpochOffset) * 10'000'000u;
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

// Whether a push-mail synchronisation thread is still running in this process.
bool PushMailSyncRunning() {
  // Linux lists each thread of the process as a folder whose comm file holds the thread's name.
  // Names are limited to 15 characters, which "lumvik-pushsync" just fills, so a longer name would
  // not be found by this comparison. A thread that ends before its file is read is simply passed
  // over.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "lumvik-pushsync") return true;
  }
  return false;
}

// Runs each test in UTC at a fixed time, Monday 5 January 2026, 10:00, so the hours in the
// expectations are the hours in the records. The base is torn down only after the wait for the
// synchronisation thread.
class ActionsTest : public StatusFixture {
 protected:
  void TearDown() override {
    // A synchronisation may not outlive the test's registry.
    EXPECT_TRUE(WaitUntil([] { return !PushMailSyncRunning(); }));
    StatusFixture::TearDown();
  }

  // One alarm record as the tests write it. The index names the registry key, days is a bit mask
  // made of the constants below, and on comes last with a default so that most cases can leave it
  // out.
  struct Alarm {
    int index;
    unsigned char days;
    int hour;
    int minute;
    bool on = true;
  };
  // Writes the three values of one alarm. The time is minutes since midnight in two bytes, low
  // byte first: 9:30 is 570, or 0x023A, stored as 3A 02. The index becomes a single digit of the
  // key's name and so has to be 0 to 9.
  void SetAlarm(const Alarm& alarm) {
    const std::u16string key = u"SOFTWARE\\Microsoft\\Clock\\" + std::u16string(1, char16_t(u'0' + alarm.index));
    const int minutes = alarm.hour * 60 + alarm.minute;
    // The flags take two bytes because a record shorter than a 16-bit unit reads as off.
    SetBinary(kMachine, key.c_str(), u"AlarmFlags", {static_cast<std::uint8_t>(alarm.on ? 1 : 0), 0});
    SetBinary(kMachine, key.c_str(), u"AlarmTime",
              {static_cast<std::uint8_t>(minutes & 0xFF), static_cast<std::uint8_t>(minutes >> 8)});
    SetBinary(kMachine, key.c_str(), u"AlarmDays", {alarm.days});
  }

  TimeZone zone_{"UTC0"};
  sysclock::ManualClock clock_{1000, January(5, 10, 0)};
};

// The day mask starts with Monday in its lowest bit; an alarm for several days combines the bits
// with |.
constexpr unsigned char kMonday = 0x01;
constexpr unsigned char kTuesday = 0x02;

TEST_F(ActionsTest, NextAlarmIsTheSoonestWithinADayWhateverTheOrder) {
  struct Case {
    const char* name;
    std::chrono::system_clock::time_point now;
    std::vector<Alarm> alarms;
    std::optional<std::pair<int, int>> expected;
  };
  // An alarm counts when it rings after now and within a day. From Monday 10:00, Tuesday 9:30 is
  // 23 and a half hours away and counts, while Tuesday 10:01 is a minute more than a day away and
  // does not. An alarm set for both days at 9:00 has passed on Monday, so its Tuesday ring is the
  // answer. The Sunday case checks the step from the last day of the week to the first.
  const Case cases[] = {
      {"today's alarm has passed", January(5, 10, 0), {{0, kMonday, 9, 0}}, std::nullopt},
      {"tomorrow before now's time", January(5, 10, 0), {{0, kMonday, 9, 0}, {1, kTuesday, 9, 30}}, {{9, 30}}},
      {"Sunday night to Monday", January(4, 23, 0), {{0, kMonday, 7, 0}}, {{7, 0}}},
      {"two today, later first", January(5, 10, 0), {{0, kMonday, 11, 0}, {1, kMonday, 10, 30}}, {{10, 30}}},
      {"two today, sooner first", January(5, 10, 0), {{0, kMonday, 10, 30}, {1, kMonday, 11, 0}}, {{10, 30}}},
      {"tomorrow stored before today", January(5, 10, 0), {{0, kTuesday, 9, 0}, {1, kMonday, 11, 0}}, {{11, 0}}},
      {"both days, passed today", January(5, 10, 0), {{0, kMonday | kTuesday, 9, 0}, {2, kTuesday, 9, 30}}, {{9, 0}}},
      {"tomorrow after now's time is too far", January(5, 10, 0), {{0, kTuesday, 10, 1}}, std::nullopt},
      {"an alarm that is off", January(5, 10, 0), {{0, kMonday, 10, 30, false}}, std::nullopt},
      {"no days", January(5, 10, 0), {{0, 0, 10, 30}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The registry is kept from case to case, so all three slots used by the table are switched
    // off and given no days before the alarms of this case are written.
    for (int index = 0; index < 3; ++index) SetAlarm({index, 0, 0, 0, false});
    for (const Alarm& alarm : c.alarms) SetAlarm(alarm);
    clock_.SetTime(c.now);
    MachineStatus status;
    // The result argument starts with a real time so that a false return can be checked for
    // leaving it alone.
    Time next = Time::GetNow();  // stays as it is when nothing rings
    const Time before = next;
    ASSERT_EQ(status.GetNextAlarm(next), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(next.GetSystemTime().wHour, c.expected->first);
      EXPECT_EQ(next.GetMinute(), c.expected->second);
    } else {
      EXPECT_EQ(next.GetSystemTime().wHour, before.GetSystemTime().wHour);
      EXPECT_EQ(next.GetDay(), before.GetDay());
    }
  }
}

// Without a usable end time an appointment counts as not expired. The same object is asked each
// time, so the answer has to come from the registry at the moment of the call, even though the
// first call found no key.
TEST_F(ActionsTest, AppointmentExpiresWhenItsEndTimeHasPassed) {
  const char16_t* current = u"System\\State\\Appointments\\Current";
  MachineStatus status;
  EXPECT_FALSE(status.IsCurrentAppointmentExpired());  // no key

  SetBinary(kUser, current, u"Subject", {1, 0});
  EXPECT_FALSE(status.IsCurrentAppointmentExpired());  // no "End Time"

  SetBinary(kUser, current, u"End Time", {1, 2, 3, 4});
  EXPECT_FALSE(status.IsCurrentAppointmentExpired());  // too short for a file time

  // An end at 9:00 lies an hour before the fixture's clock.
  SetBinary(kUser, current, u"End Time", FileTimeBytes(January(5, 9, 0)));
  EXPECT_TRUE(status.IsCurrentAppointmentExpired());

  // Only the first eight bytes make up the file time; a longer record is accepted and its tail
  // ignored.
  std::vector<std::uint8_t> laterWithExtraBytes = FileTimeBytes(January(5, 11, 0));
  laterWithExtraBytes.push_back(0xFF);
  SetBinary(kUser, current, u"End Time", laterWithExtraBytes);
  EXPECT_FALSE(status.IsCurrentAppointmentExpired());
}

TEST_F(ActionsTest, SystemTimeIsSetToItselfWithoutMovingTheClock) {
  // Takes the call that would set the system time, so it has to exist before the status is asked
  // to make that call.
  systemtime::testing::TestControl setter;
  MachineStatus status;
  EXPECT_TRUE(status.SetSystemTimeByCurrentSystemTime());
  ASSERT_EQ(setter.Calls().size(), 1u);
  const winlocale::SYSTEMTIME set = setter.Calls()[0];
  EXPECT_EQ(set.wYear, 2026);
  EXPECT_EQ(set.wDay, 5);
  EXPECT_EQ(set.wHour, 10);
  // The setter was given the time the clock already shows, and the clock itself was not moved.
  EXPECT_EQ(sysclock::Now(), January(5, 10, 0));

  setter.FailSet(true);
  EXPECT_FALSE(status.SetSystemTimeByCurrentSystemTime());
}

TEST_F(ActionsTest, PhoneNumberIsTheAddressOfTheCellularLine) {
  const std::u16string longNumber(300, u'7');  // more than the first capability buffer holds
  struct Case {
    const char* name;
    std::vector<telephony::testing::Line> lines;
    std::u16string expected;
  };
  // The line's name has to match exactly, so "cellular line" in small letters is passed over, and
  // the first match wins. A missing line and an empty address both give an empty string.
  const Case cases[] = {
      {"second line", {{u"Modem", u"+100"}, {u"Cellular Line", u"+15551234"}}, u"+15551234"},
      {"first of two cellular lines", {{u"Cellular Line", u"+1"}, {u"Cellular Line", u"+2"}}, u"+1"},
      {"a long address", {{u"Cellular Line", longNumber}}, longNumber},
      {"no cellular line", {{u"cellular line", u"+1"}, {u"Voice", u"+2"}}, u""},
      {"no address", {{u"Cellular Line", u""}}, u""},
      {"no lines", {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    telephony_.SetLines(c.lines);
    EXPECT_EQ(MachineStatus::GetPhoneNumber().view(), c.expected);
  }
  // The recorder gathers sessions over the whole loop: one for each case, also where no line was
  // found. As many shutdowns are expected below, so no result may leave its session open.
  const std::vector<telephony::testing::LineSession> sessions = telephony_.LineSessions();
  ASSERT_EQ(sessions.size(), std::size(cases));
  EXPECT_EQ(sessions[0].appName, u"ExTapi_Lib");
  EXPECT_EQ(sessions[0].apiVersion, 0x20000u);
  EXPECT_EQ(sessions[0].options, telephony::LINEINITIALIZEEXOPTION_USEEVENT);
  EXPECT_EQ(telephony_.LineShutdowns(), static_cast<int>(std::size(cases)));

  telephony_.SetLines({{u"Cellular Line", u"+15551234"}});
  // If the telephony cannot be initialised, the number is empty, even though a matching line with
  // an address is there.
  telephony_.SetLineInitializeResult(telephony::LINEERR_OPERATIONFAILED);
  EXPECT_EQ(MachineStatus::GetPhoneNumber().length(), 0);
}

// Here no lines are set, so the number comes from the device line's address in the registry.
TEST_F(ActionsTest, PhoneNumberOfTheDeviceLine) {
  SetString(kMachine, u"Comm\\Cellular\\Line", u"Address", u"+4930123456");
  EXPECT_EQ(MachineStatus::GetPhoneNumber().view(), u"+4930123456");
}

TEST_F(ActionsTest, RegistrySyncCopiesThePushMailStateOnAThreadOfItsOwn) {
  const char16_t* settings = u"Software\\Qor\\Lumvik";
  telephony_.SetConfigAnswer(telephony::S_OK,
                             u"<wap-provisioningdoc><characteristic type=\"Sync\"><characteristic type=\"Settings\">"
                             u"<parm name=\"PeakFrequency\" value=\"-1\"/><parm name=\"OffPeakFrequency\" value=\"0\"/>"
                             u"</characteristic></characteristic></wap-provisioningdoc>");
  MachineStatus status;
  status.ForceRegistrySync();
  // The work is done on another thread, so the test waits for ActiveSyncConfigured and then reads
  // PushMailOn at once. That is sound only while PushMailOn is written first; with the order
  // turned round, the next check could run too early.
  ASSERT_TRUE(WaitUntil([&] { return GetDword(kUser, settings, u"ActiveSyncConfigured") == 1; }));
  EXPECT_EQ(GetDword(kUser, settings, u"PushMailOn"), 1u);
  // The first thread has to be gone before the answer is changed, or the two runs could overlap
  // and the zeros below could not be put down to the second.
  ASSERT_TRUE(WaitUntil([] { return !PushMailSyncRunning(); }));

  // The query fails: both become 0.
  telephony_.SetConfigAnswer(telephony::E_FAIL, std::nullopt);
  status.ForceRegistrySync();
  ASSERT_TRUE(WaitUntil([&] { return GetDword(kUser, settings, u"ActiveSyncConfigured") == 0; }));
  EXPECT_EQ(GetDword(kUser, settings, u"PushMailOn"), 0u);
}

TEST_F(ActionsTest, RegistrySyncWithoutMainDispatcherDoesNotEndTheProcess) {
  MachineStatus status;
  debugout::DebugOutputCapture debugOutput;
  std::string logged;  // what the shell's log would get; written under the sink's lock
  // The sink holds a reference to the local string, so it is replaced by an empty one before the
  // test returns.
  debugout::SetProblemSink([&](debugout::ProblemLevel level, std::string_view source, std::string_view message) {
    logged += std::to_string(static_cast<int>(level)) + " " + std::string(source) + " - " + std::string(message);
  });
  Dispatcher::Unregister();
  status.ForceRegistrySync();
  // Both waits are kept as results and checked later, so that the dispatcher is registered again
  // and the sink removed whether or not they succeed.
  const bool reported =
      WaitUntil([&] { return debugOutput.Text().find("push-mail synchronisation failed") != std::string::npos; });
  const bool ended = WaitUntil([] { return !PushMailSyncRunning(); });
  // Restored before the first check and before TearDown, so a failure here does not leave later
  // tests without a dispatcher. By now the thread should have ended and the sink is gone, so
  // logged is read without a lock.
  Dispatcher::Register(&ui_.Get());
  debugout::SetProblemSink({});
  EXPECT_TRUE(reported);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(logged.starts_with("2 MachineStatus - push-mail synchronisation failed: ")) << logged;
  EXPECT_EQ(GetDword(kUser, u"Software\\Qor\\Lumvik", u"PushMailOn"), 0xDEADBEEFu);  // nothing written
}

}  // namespace
