// The Kinring favourite contacts: positions and slots, settings and their
// defaults, the contact launcher's arguments, missed-call clearing, the
// watches (on the UI thread, and never after the object is gone), the
// small services and the carousel ellipse.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "operators/kinring/ellipse.h"
#include "operators/kinring/qor_kinring.h"
#include "platform/clock/clock.h"
#include "platform/debug/debug_output.h"
#include "platform/process/test_control.h"
#include "platform/registry/test_control.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

namespace {

using Lumvik::Operator::Zeb::Kinring::Ellipse;
using Lumvik::Operator::Zeb::Kinring::QorKinring;
using winreg::HKEY_LOCAL_MACHINE;

constexpr const char16_t* kSettings = u"\\Software\\Qor\\Rvx\\Lumvik";
constexpr const char16_t* kCustomized = u"\\Software\\Qor\\Rvx\\CustomizedKey";

// ASSERT_EQ returns from the function it stands in, so a failed write ends this helper and marks
// the test as failed, while the test itself runs on. The same holds for SetString.
void SetDword(const std::u16string& subkey, const char16_t* name, std::uint32_t value) {
  ASSERT_EQ(winreg::RegistrySetDWORD(HKEY_LOCAL_MACHINE, subkey.c_str(), name, value), winreg::S_OK);
}
void SetString(const std::u16string& subkey, const char16_t* name, const char16_t* text) {
  ASSERT_EQ(winreg::RegistrySetString(HKEY_LOCAL_MACHINE, subkey.c_str(), name, text), winreg::S_OK);
}
// Answers a marker for a value that cannot be read, so that a test can tell a value that was never
// written from one written as empty text. The buffer holds 64 code units, which bounds the texts a
// test can compare through it.
std::u16string GetString(const std::u16string& subkey, const char16_t* name) {
  char16_t text[64] = {};
  if (winreg::RegistryGetString(HKEY_LOCAL_MACHINE, subkey.c_str(), name, text, 64) != winreg::S_OK)
    return u"<missing>";
  return text;
}
// The slot becomes a single digit by adding it to the character 0, so this works for 0 to 9: slot
// 4 gives the key that ends in \Lumvik\4.
std::u16string Person(int slot) { return std::u16string(kSettings) + u"\\" + char16_t(u'0' + slot); }

// Counts an event's firings and the thread they ran on.
struct Counter {
  // Each firing overwrites the argument and the thread, so these two describe the latest firing
  // while the count covers all of them. The fields are plain variables, which is enough as long as
  // the event fires on the thread that also reads them.
  void OnFired(std::int32_t argument) {
    ++count;
    last = argument;
    thread = std::this_thread::get_id();
  }
  int count = 0;
  std::int32_t last = 0;
  std::thread::id thread;
};

class KinringTest : public RegistryFixture {
 protected:
  // The launch record is reached through free functions and not through this object, so it is
  // cleared before each test. Otherwise the checks for an empty list, and those that index the
  // first launch, would depend on which tests ran before.
  void SetUp() override {
    RegistryFixture::SetUp();
    process::testing::Reset();
  }
  // The launcher's arguments of every launch so far.
  static std::vector<std::vector<std::string>> LaunchArguments() {
    std::vector<std::vector<std::string>> arguments;
    for (const auto& launch : process::testing::Launches()) arguments.push_back(launch.arguments);
    return arguments;
  }

  // Work posted to this dispatcher waits until the test calls RunUntil or RunPending. That lets a
  // test decide what happens between a registry change and the event it leads to.
  MainDispatcher ui_;
  // Gathers the debug output from the start of the test. A search in it can therefore match a line
  // from an earlier step, unless the test clears it in between.
  debugout::DebugOutputCapture trace_;
};

// Slots 0 to 4 get the names A to E and the counts 10 to 14, so a wrong slot shows in both
// answers. Positive positions run against the slots: position 1 is slot 4, hence E and 14.
// Negative ones run with them and wrap after five: -6 is slot 1, hence B and 11.
TEST_F(KinringTest, PositionsShowTheirSlotsAndThoseAboveFiveAreRefused) {
  for (int slot = 0; slot < 5; ++slot) {
    SetString(Person(slot), u"Name", std::u16string(1, char16_t(u'A' + slot)).c_str());
    SetDword(Person(slot), u"MissedCallCount", static_cast<std::uint32_t>(10 + slot));
  }
  QorKinring kinring;
  const struct {
    std::int32_t position;
    std::int32_t slot;
  } cases[] = {{0, 0}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 0}, {-1, 1}, {-2, 2}, {-6, 1}, {-5, 0}, {6, -1}, {1000, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(QorKinring::SlotOf(c.position), c.slot);
    const bool refused = c.slot < 0;
    // A refused position answers an empty name and a count of 0, the same as a contact without
    // data, so a caller cannot tell the two apart from these getters.
    EXPECT_EQ(kinring.GetContactName(c.position).view(), refused ? u"" : std::u16string(1, char16_t(u'A' + c.slot)));
    EXPECT_EQ(kinring.GetMissedCallCount(c.position), refused ? 0 : 10 + c.slot);
  }
  // The traced number is the slot and not the position: E comes from position 1, which maps to
  // slot 4. Position 4 would have traced slot 1 and B.
  EXPECT_NE(trace_.Text().find("QorKinring QorKinring::GetContactName() 4 E\r\n"), std::string::npos);
}

TEST_F(KinringTest, WithoutTheSettingsKeyTheDefaultsStandAndNothingStarts) {
  QorKinring kinring;
  EXPECT_EQ(kinring.GetLauncherPath().view(), u"");
  EXPECT_EQ(kinring.GetMicroIconDuration(), 4);
  EXPECT_EQ(kinring.GetCarouselThreshold(), 110);
  EXPECT_FALSE(kinring.GetMinimizedEnabled());
  EXPECT_EQ(kinring.GetMinimizedTimerCount(), 5);
  EXPECT_FALSE(kinring.IsLumvikEnabled());
  EXPECT_EQ(kinring.GetWheelFilterCount(), 10);
  // The same call launches the program in the next test. Here the launcher path is empty, so
  // nothing may start.
  kinring.NotifyRvxService(2, 3);
  EXPECT_TRUE(process::testing::Launches().empty());
}

TEST_F(KinringTest, SettingsAreReadAndTheLauncherGetsItsArguments) {
  SetDword(kSettings, u"CarouselThreshold", 90);
  // A value of 2 also has to count as enabled, so the setting is not compared with 1 alone.
  SetDword(kSettings, u"MinimizeEnabled", 2);
  SetDword(u"\\Software\\Microsoft\\Today\\Items\\3D Vintrel", u"Enabled", 1);
  QorKinring kinring;
  EXPECT_EQ(kinring.GetLauncherPath().view(), u"\\Windows\\kinringLauncher.exe");
  EXPECT_EQ(kinring.GetCarouselThreshold(), 90);
  // The settings key exists here but holds no duration, which shows that each setting falls back
  // to its default by itself and not just when the whole key is absent.
  EXPECT_EQ(kinring.GetMicroIconDuration(), 4);
  EXPECT_TRUE(kinring.GetMinimizedEnabled());
  EXPECT_TRUE(kinring.IsLumvikEnabled());

  // The launcher receives the slot while the caller passes the position: position 2 becomes "-open
  // 3", and operation 3 becomes "SMS". Six calls lead to four launches, because operation 1 is
  // handled in the registry and position 6 has no slot.
  kinring.NotifyRvxService(2, 3);
  kinring.NotifyRvxService(0, 0);
  kinring.NotifyRvxService(4, 1);   // clears missed calls instead
  kinring.NotifyRvxService(1, 42);  // an unknown operation sends no text
  kinring.NotifyRvxService(6, 2);   // refused
  kinring.NotifyRvxService(-2, 2);  // slot 2
  EXPECT_EQ(LaunchArguments(), (std::vector<std::vector<std::string>>{{"-open", "3", "-mop:SMS"},
                                                                      {"-open", "0", "-mop:open"},
                                                                      {"-open", "4", "-mop:"},
                                                                      {"-open", "2", "-mop:Call"}}));
  EXPECT_EQ(process::testing::Launches()[0].program, "\\Windows\\kinringLauncher.exe");
  EXPECT_EQ(process::testing::Launches()[0].creationFlags, 0x10u);
  EXPECT_NE(trace_.Text().find("QorKinring QorKinring::NotifyRvxService() 3, 3\r\n"
                               "QorKinring QorKinring::NotifyRvxService() \\Windows\\kinringLauncher.exe -open 3 "
                               "-mop:SMS\r\n"),
            std::string::npos);
}

// Clearing takes two lookups: a "Pos_" value names the contact, and that contact's Data key holds
// the count. The old sum moves to MissedCallsPrev before the sum becomes 0. Contact 18 has a sum
// of 0 and must stay untouched, which the missing MissedCallsPrev proves.
TEST_F(KinringTest, OpeningAPersonClearsTheMissedCalls) {
  const std::u16string rvxApp = u"\\Software\\Qor\\Rvx\\RvxApp";
  SetString(rvxApp, u"Pos_2", u"17");
  SetString(rvxApp + u"\\Contact_17\\Data", u"MissedCallsSum", u"4");
  SetString(rvxApp, u"Pos_3", u"18");
  SetString(rvxApp + u"\\Contact_18\\Data", u"MissedCallsSum", u"0");
  QorKinring kinring;
  // Positions 2 and 3 map to slots 3 and 2, so these two calls together reach both contacts
  // whether the position or the slot names the "Pos_" value. The negative position at the end of
  // the test tells the two apart.
  kinring.NotifyRvxService(2, 1);
  kinring.NotifyRvxService(3, 1);
  EXPECT_EQ(GetString(rvxApp + u"\\Contact_17\\Data", u"MissedCallsPrev"), u"4");
  EXPECT_EQ(GetString(rvxApp + u"\\Contact_17\\Data", u"MissedCallsSum"), u"0");
  EXPECT_EQ(GetString(rvxApp + u"\\Contact_18\\Data", u"MissedCallsPrev"), u"<missing>");
  EXPECT_TRUE(process::testing::Launches().empty());
  // Both texts are stored as their characters alone, without a terminating NUL.
  for (const char16_t* name : {u"MissedCallsPrev", u"MissedCallsSum"}) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    winreg::HKEY data = nullptr;
    ASSERT_EQ(
        winreg::RegOpenKeyEx(HKEY_LOCAL_MACHINE, (rvxApp + u"\\Contact_17\\Data").c_str(), 0, winreg::KEY_READ, &data),
        winreg::ERROR_SUCCESS);
    // With no data buffer the query reports just the type and the size in bytes. One UTF-16
    // character takes 2 bytes; a stored terminator would make it 4.
    EXPECT_EQ(winreg::RegQueryValueEx(data, name, nullptr, &type, nullptr, &size), winreg::ERROR_SUCCESS);
    winreg::RegCloseKey(data);
    EXPECT_EQ(type, winreg::REG_SZ);
    EXPECT_EQ(size, 2u) << "one character";
  }

  // A negative position names its own "Pos_" value and reads the slot's person.
  SetString(rvxApp, u"Pos_-1", u"19");
  SetString(rvxApp + u"\\Contact_19\\Data", u"MissedCallsSum", u"12");
  kinring.NotifyRvxService(-1, 1);
  EXPECT_EQ(GetString(rvxApp + u"\\Contact_19\\Data", u"MissedCallsPrev"), u"12");
  EXPECT_NE(trace_.Text().find("QorKinring QorKinring::NotifyRvxService() 1, 1\r\n"), std::string::npos);
}

// The constructor reads "Ann". The new name alone raises no event here; the change of LastUpdate
// makes the object read the people again.
TEST_F(KinringTest, ALastUpdateChangeRereadsThePeopleOnTheUiThread) {
  SetString(Person(0), u"Name", u"Ann");
  QorKinring kinring;
  Counter updates;
  kinring.OnRvxUpdate.ConnectMember(&updates, &Counter::OnFired);
  SetString(Person(0), u"Name", u"Bea");
  // This has to come after the name is written, because the reread it sets off would otherwise be
  // free to pick up the old name.
  SetDword(kSettings, u"LastUpdate", 1);
  ASSERT_TRUE(ui_.RunUntil([&] { return updates.count == 1; }));
  EXPECT_EQ(updates.last, 1);
  // The test thread is the one that runs the dispatcher, so equal ids prove that the event was
  // carried over from wherever the change was noticed.
  EXPECT_EQ(updates.thread, std::this_thread::get_id());
  EXPECT_EQ(kinring.GetContactName(0).view(), u"Bea");
}

// What the outside program writes while the object starts is not lost: the
// watches are taken before the settings and the people are read.
TEST_F(KinringTest, ChangesWrittenJustBeforeTheWatchesAreTakenAreRead) {
  SetString(Person(0), u"Name", u"Ann");
  winreg::testing::WatchControl watches;
  // The hook runs inside the constructor, just before the next watch is taken. It stands in for a
  // program writing at that very moment, without needing a second thread or any timing. Had the
  // settings and people been read earlier, the checks below would see the default and "Ann".
  watches.BeforeNext([] {
    SetDword(kSettings, u"MinimizeEnabled", 1);
    SetString(Person(0), u"Name", u"Bea");
  });
  QorKinring kinring;
  EXPECT_TRUE(kinring.GetMinimizedEnabled());
  EXPECT_EQ(kinring.GetContactName(0).view(), u"Bea");
}

TEST_F(KinringTest, TheGizmoSwitchAndMinimizeModeFireTheirEvents) {
  QorKinring kinring;
  Counter gizmo;
  Counter minimize;
  kinring.OnGizmoStatusUpdate.ConnectMember(&gizmo, &Counter::OnFired);
  kinring.OnMinimizeModeUpdate.ConnectMember(&minimize, &Counter::OnFired);
  kinring.SetRvxGizmoActive(true);
  kinring.SetRvxGizmoActive(true);  // unchanged: not written again
  SetDword(kSettings, u"MinimizeEnabled", 1);
  ASSERT_TRUE(ui_.RunUntil([&] { return gizmo.count == 1 && minimize.count == 1; }));
  // Showing that a second event does not come needs more than a count of 1 at one moment. First
  // the notifications already under way are let through, then what they posted is run, and only
  // then is the count final.
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(gizmo.count, 1);
  EXPECT_TRUE(kinring.GetMinimizedEnabled());
}

TEST_F(KinringTest, NothingRunsAfterTheObjectIsGone) {
  auto kinring = std::make_unique<QorKinring>();
  Counter updates;
  kinring->OnRvxUpdate.ConnectMember(&updates, &Counter::OnFired);
  SetDword(kSettings, u"LastUpdate", 1);
  // Waits until the event is queued but does not run it. The object is then destroyed with its own
  // work still pending, and RunPending must not call into it.
  ASSERT_TRUE(ui_.WaitForPost());
  kinring.reset();
  ui_.RunPending();
  SetDword(kSettings, u"LastUpdate", 2);  // no watch is left to notice it
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(updates.count, 0);
}

TEST_F(KinringTest, ARefusedWatchIsRetriedAndOneNeverTakenStaysSilent) {
  // Both outcomes begin with this text. A line that ends right after it means the second try was
  // made, and " failed" after it means that this try was refused too, so the tests below look at
  // what follows the prefix.
  const std::string retry = "QorKinring RegistryNotify::Start() error \\Software\\Qor\\Rvx\\Lumvik LastUpdate do retry";
  {
    winreg::testing::WatchControl watches;
    watches.FailNth(1);  // the first try of the first watch
    QorKinring kinring;
    Counter updates;
    kinring.OnRvxUpdate.ConnectMember(&updates, &Counter::OnFired);
    EXPECT_NE(trace_.Text().find(retry + "\r\n"), std::string::npos);
    EXPECT_EQ(trace_.Text().find(retry + " failed"), std::string::npos);
    SetDword(kSettings, u"LastUpdate", 1);
    EXPECT_TRUE(ui_.RunUntil([&] { return updates.count == 1; })) << "the retry took the watch";
  }
  trace_.Clear();
  winreg::testing::WatchControl watches;
  watches.FailEvery(true);
  QorKinring kinring;
  Counter updates;
  kinring.OnRvxUpdate.ConnectMember(&updates, &Counter::OnFired);
  EXPECT_NE(trace_.Text().find(retry + " failed\r\n"), std::string::npos);
  // Refusals are lifted before the write, so that the silence below can come only from the watch
  // having been given up, and not from a later attempt being refused as well.
  watches.FailEvery(false);
  SetDword(kSettings, u"LastUpdate", 2);
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(updates.count, 0);
}

TEST_F(KinringTest, WheelFilterCountIsReadOnEveryCall) {
  // Writes an unrelated value so that the key exists while the filter value is missing. The
  // default of 10 is then due to the value and not to the key.
  SetDword(kCustomized, u"SendKey", 0);
  QorKinring kinring;
  EXPECT_EQ(kinring.GetWheelFilterCount(), 10);
  EXPECT_NE(trace_.Text().find("QorKinring QorKinring::GetWheelFilterCount() read key REG_RVX_WHEEL_FILTER fail"),
            std::string::npos);
  // The object already exists and no dispatcher runs before the next call, so the 3 can only come
  // from reading the registry again.
  SetDword(kCustomized, u"WheelMsgFilter", 3);
  EXPECT_EQ(kinring.GetWheelFilterCount(), 3);
}

TEST(KinringServices, TickCountKeepsItsLow16BitsAndToIntegerTruncates) {
  sysclock::ManualClock clock(70000);
  // 70000 is 65536 + 4464, and the low 16 bits keep the 4464. Callers therefore see the count
  // start again at 0 every 65536 ticks.
  EXPECT_EQ(QorKinring::GetTickCount(), 4464);
  EXPECT_EQ(QorKinring::ToInteger(-2.5), -2);
  EXPECT_EQ(QorKinring::ToInteger(2.9), 2);
  // Through single precision: beyond 2^24 the number is rounded first.
  EXPECT_EQ(QorKinring::ToInteger(16777217), 16777216);
  // Above 2^25 single precision holds multiples of 4, so 33554435 becomes the nearest of them,
  // 33554436. Despite the truncation the result can thus be larger than the input.
  EXPECT_EQ(QorKinring::ToInteger(33554435), 33554436);
  EXPECT_EQ(QorKinring::ToInteger(-1e300), -1e300);  // no float holds it
  // Not-a-number has no integer part, so it has a fixed answer of 0.
  EXPECT_EQ(QorKinring::ToInteger(std::nan("")), 0);
}

TEST(KinringEllipse, ZeroDegreesLieLeftAndHalfATurnRight) {
  debugout::DebugOutputCapture trace;
  Ellipse ellipse(100, 50);
  ellipse.SetCenter(120, 80);
  // Positions are fixed-point numbers with 16 fraction bits, so dividing by 65536 gives pixels.
  // The tolerance of 0.2 pixel leaves room for rounding in the angle functions.
  const auto near = [](std::int32_t fixed, double expected) { return std::abs(fixed / 65536.0 - expected) < 0.2; };
  // With the centre at 120 and a half-width of 100, half a turn lies at 120 + 100 = 220 and zero
  // degrees at 120 - 100 = 20. Vertically, 270 degrees gives 80 + 50 = 130.
  EXPECT_PRED2(near, ellipse.GetPosX(180), 220.0);
  EXPECT_PRED2(near, ellipse.GetPosY(180), 80.0);
  EXPECT_PRED2(near, ellipse.GetPosX(0), 20.0);
  EXPECT_PRED2(near, ellipse.GetPosY(0), 80.0);
  EXPECT_PRED2(near, ellipse.GetPosY(270), 130.0);
  EXPECT_EQ(trace.Text(), "QorKinring QorKinring::Ellipse()\r\n");
}

}  // namespace
