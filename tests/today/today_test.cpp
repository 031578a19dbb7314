// The Today item's relaunch guard, language rows and painting; ToggleLumvik;
// LumvikActivateToday's schedule and its runs without a shell; the schedule
// runner; the system power state shared by the processes of a device.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/power/power.h"
#include "platform/power/test_control.h"
#include "platform/process/test_control.h"
#include "platform/registry/registry.h"
#include "platform/scheduler/scheduler.h"
#include "platform/scheduler/test_control.h"
#include "platform/windows/queue.h"
#include "platform/windows/test_control.h"
#include "platform/windows/window.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/saved_frame.h"
#include "today/activate/activate_today.h"
#include "today/common/launch_record.h"
#include "today/common/today_places.h"
#include "today/common/today_screen.h"
#include "today/host/schedule_runner.h"
#include "today/host/screen_picture.h"
#include "today/item/item_logo.h"
#include "today/item/item_painter.h"
#include "today/item/relaunch_guard.h"
#include "today/item/text_table.h"
#include "today/toggle/toggle_today_item.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// File times count in units of 100 ns, so one second is 10,000,000 of them.
constexpr std::uint64_t kSecond = 10'000'000;

// Builds the time point from sys_days, which is UTC, so the result does not depend on the TZ that
// a test sets.
system_clock::time_point Utc(int year, unsigned month, unsigned day, int hour, int minute, int second,
                             int milliseconds = 0) {
  const std::chrono::sys_days date = std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day};
  return date + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second) +
         std::chrono::milliseconds(milliseconds);
}

// A fresh registry and runtime folder, a frozen clock and a known time zone.
class TodayTest : public RegistryFixture {
 protected:
  // The base class goes first because it provides root_. The zone is set explicitly, so that the
  // machine's own TZ has no influence on local times.
  void SetUp() override {
    RegistryFixture::SetUp();
    std::filesystem::create_directories(root_ / "Windows");
    std::filesystem::create_directories(root_ / "runtime");
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    setenv("LUMVIK_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    SetTimeZone("UTC");
  }
  // The power state is reset while LUMVIK_RUNTIME_DIR still names this test's folder. The
  // environment and the zone belong to the whole process, so they are put back for the tests that
  // follow.
  void TearDown() override {
    power::testing::Reset();
    unsetenv("LUMVIK_RUNTIME_DIR");
    SetTimeZone("UTC");
    RegistryFixture::TearDown();
  }
  static void SetTimeZone(const char* zone) {
    setenv("TZ", zone, 1);
    // Makes the C library read TZ again; without it local time conversions could go on using the
    // previous zone.
    tzset();
  }

  // Time stands still at noon UTC unless a test calls Advance or SetTime, so expected times can be
  // compared exactly. A new fixture object for each test starts the clock afresh.
  sysclock::ManualClock clock_{1000, Utc(2026, 6, 15, 12, 0, 0)};
};

// --- the relaunch guard ---------------------------------------------------------------

struct GuardCase {
  const char* name;
  std::int64_t lastLaunchOffsetSeconds;  // relative to now; nullopt-like 0 with noRecord
  bool noRecord;
  // The count stored before the check; counterAfter is the one expected in the registry
  // afterwards.
  std::uint32_t counter;
  bool allowed;
  std::uint32_t counterAfter;
  bool windowRestarts;  // LastLaunch becomes now
};

// The cases fix the guard's rule. Within 300 s of LastLaunch, the limit included, a count below 5
// passes and goes up by one, and a count of 5 is refused; neither moves LastLaunch. Outside that
// window, or without a record, the start passes, the count returns to 0 and LastLaunch becomes
// now.
TEST_F(TodayTest, RelaunchGuardCountsStartsWithinTheWindow) {
  const GuardCase cases[] = {
      {"no record yet", 0, true, 0, true, 0, true},
      {"after a quiet period", -301, false, 5, true, 0, true},
      {"exactly 300 s is still inside", -300, false, 5, false, 5, false},
      {"fifth counted start", -10, false, 3, true, 4, false},
      {"sixth counted start", -10, false, 4, true, 5, false},
      {"seventh start refused", -10, false, 5, false, 5, false},
      {"a LastLaunch in the future counts as expired", 3600, false, 5, true, 0, true},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t now = today::LocalFileTimeNow();
    // The offset is multiplied as a signed number and then added to the unsigned time, where a
    // negative value wraps to the right result: -301 s gives now minus 3,010,000,000 units. A
    // stored 0 stands for no record.
    const std::uint64_t recorded =
        c.noRecord ? 0 : now + c.lastLaunchOffsetSeconds * static_cast<std::int64_t>(kSecond);
    today::SaveLastLaunch(recorded);
    today::SaveLaunchCounter(c.counter);
    std::uint64_t lastLaunch = 0;
    EXPECT_EQ(today::CheckRelaunchAllowed(lastLaunch), c.allowed);
    EXPECT_EQ(today::ReadLaunchCounter(), c.counterAfter);
    EXPECT_EQ(today::ReadLastLaunch(), c.windowRestarts ? now : recorded);
    // The out parameter matches the registry in every case, also when the start is refused.
    EXPECT_EQ(lastLaunch, today::ReadLastLaunch());
  }
}

TEST_F(TodayTest, SixAutomaticStartsPassAndTheSeventhIsRefusedUntilTheWindowEnds) {
  std::uint64_t lastLaunch = 0;
  // The first start opens the window with count 0, and starts two to six, at 10 to 50 s, raise it
  // to 5. The clock stands at 60 s after the loop.
  for (int start = 1; start <= 6; ++start) {
    EXPECT_TRUE(today::CheckRelaunchAllowed(lastLaunch)) << "start " << start;
    clock_.Advance(10s);
  }
  // The refused attempt leaves LastLaunch at the first start, so asking again does not prolong the
  // window.
  EXPECT_FALSE(today::CheckRelaunchAllowed(lastLaunch));
  clock_.Advance(250s);  // 310 s after the first start
  EXPECT_TRUE(today::CheckRelaunchAllowed(lastLaunch));
  EXPECT_EQ(today::ReadLaunchCounter(), 0u);
}

// --- texts ---------------------------------------------------------------------------------

TEST(TodayTextTableTest, RowsFollowTheInterfaceLanguage) {
  const auto table = today::TodayTextTable();
  ASSERT_EQ(table.size(), 27u);
  for (const auto& row : table) {
    // A row with an empty text would leave the item without a line in one of its states.
    EXPECT_FALSE(row.tapText.empty() || row.launchingText.empty() || row.failureText.empty()) << row.languageId;
  }
  // The low ten bits of a language id are the primary language. 3084 is 3 x 1024 + 12, so it
  // shares 12 with French (France), 1036. 2058 is 2 x 1024 + 10 and takes the first row with 10.
  // 2057 has a row of its own, so the exact id wins over the first English one.
  struct Case {
    std::uint32_t languageId;
    std::u16string_view tag;
    std::u16string_view tapText;
  } cases[] = {
      {1033, u"en-us", u"Tap here to launch Vintrel™ 3D"},
      {3084, u"fr-fr", u"Touchez ici pour lancer Vintrel™ 3D"},          // French (Canada): the primary language
      {2058, u"es-es_tradnl", u"Puntee aquí para iniciar Vintrel™ 3D"},  // first Spanish row
      {1054, u"en-us", u"Tap here to launch Vintrel™ 3D"},               // Thai: no row
      {2057, u"en-gb", u"Tap here to launch Vintrel™ 3D"},
  };
  for (const Case& c : cases) {
    // ChooseLanguageRow returns an index into the table, and an id without a match still gives a
    // usable row, as the Thai case shows.
    const auto& row = table[today::ChooseLanguageRow(c.languageId)];
    EXPECT_EQ(row.localeTag, c.tag) << c.languageId;
    EXPECT_EQ(row.tapText, c.tapText) << c.languageId;
  }
  const auto& english = table[0];
  EXPECT_EQ(english.launchingText, u"Launching Vintrel™ 3D...");
  EXPECT_EQ(english.failureText, u"Unable to start Vintrel™ 3D, tap here to try again.");
  EXPECT_EQ(table[today::ChooseLanguageRow(2057)].failureText, english.failureText);
}

// --- painting --------------------------------------------------------------------------------

struct RecordingCanvas final : today::ItemCanvas {
  // Keeps the colour and drops the rectangle; the clipping and the filled area are tested with
  // ScreenPicture below.
  void FillRect(const win::RECT&, std::uint32_t color) override { fills.push_back(color); }
  void DrawLogo(const imaging::Pixels&, const win::RECT& rect) override { logos.push_back(rect); }
  void DrawText(std::u16string_view text, const win::RECT& rect, std::uint32_t color, std::uint32_t format) override {
    // Copies the characters, because the view need not outlive the call. The four text vectors
    // grow together, so one index describes one DrawText call.
    texts.emplace_back(text);
    textRects.push_back(rect);
    textColors.push_back(color);
    formats.push_back(format);
  }
  void Present() override { ++presents; }
  std::vector<std::uint32_t> fills;
  std::vector<win::RECT> logos;
  std::vector<std::u16string> texts;
  std::vector<win::RECT> textRects;
  std::vector<std::uint32_t> textColors;
  std::vector<std::uint32_t> formats;
  int presents = 0;
};

TEST(TodayPainterTest, TheStateChoosesTheLineAndTheSettingsTheColours) {
  // Stands in for the Today screen as the item's parent, and records the messages the painter
  // sends to it.
  win::testing::StandInWindow screen(today::kTodayScreenClass);
  screen.SetSendResult(0);  // draws no watermark, answers colour 0
  win::WNDCLASS itemClass{};
  itemClass.lpfnWndProc = &win::DefWindowProc;
  itemClass.lpszClassName = u"PainterTestItem";
  win::RegisterClass(&itemClass);
  // A real child window 240 wide, because the expected line rectangle below is derived from its
  // width.
  const win::HWND item =
      win::CreateWindow(u"PainterTestItem", u"", win::WS_CHILD, 0, 0, 240, 80, screen.Handle(), 0, nullptr, nullptr);
  ASSERT_NE(item, 0u);
  today::ItemSettings own;
  own.useTodayWatermark = false;
  own.backgroundColor = 0x102030;
  own.normalTextColor = 0x00AA00;
  own.highlightTextColor = 0x0000AA;
  // Left at its defaults, in contrast to own, which turns the watermark off and sets its colours.
  const today::ItemSettings watermark;
  const imaging::Pixels logo = today::LoadItemLogo();

  struct Case {
    const char* name;
    today::TodayItemState state;
    const today::ItemSettings* settings;
    bool selected;
    std::u16string text;  // empty: no line drawn
    std::uint32_t fill;
    std::uint32_t textColor;
    bool logo;
  } cases[] = {
      {"idle, own colours", today::TodayItemState::kIdle, &own, false, u"Tap here to launch Vintrel™ 3D", 0x102030,
       0x00AA00, false},
      {"launching, selected", today::TodayItemState::kLaunching, &own, true, u"Launching Vintrel™ 3D...", 0x102030,
       0x0000AA, false},
      {"failed, watermark not drawn", today::TodayItemState::kFailed, &watermark, false,
       u"Unable to start Vintrel™ 3D, tap here to try again.", 0xFFFFFF, 0, false},
      {"running shows no line", today::TodayItemState::kRunning, &own, false, u"", 0x102030, 0, false},
      {"ended, with the logo", today::TodayItemState::kEndedUnexpectedly, &own, false,
       u"Tap here to launch Vintrel™ 3D", 0x102030, 0x00AA00, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the messages of the previous case, so that the watermark count below covers one
    // painting.
    screen.Clear();
    RecordingCanvas canvas;
    today::PaintTodayItem({item, screen.Handle(), c.state, 0, c.settings, c.logo ? &logo : nullptr, 20, c.selected},
                          canvas);
    // One fill in each case: the own background colour, or white when the Today screen answers
    // that it drew no watermark.
    EXPECT_EQ(canvas.fills, std::vector<std::uint32_t>{c.fill});
    EXPECT_EQ(canvas.logos.size(), c.logo ? 1u : 0u);
    EXPECT_EQ(canvas.presents, 1) << "the picture is whole once, also without a line";
    // The running state draws no text at all, not an empty line, so there is no rectangle or
    // colour to check.
    if (c.text.empty()) {
      EXPECT_TRUE(canvas.texts.empty());
      continue;
    }
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0], c.text);
    EXPECT_EQ(canvas.textColors[0], c.textColor);
    EXPECT_EQ(canvas.formats[0], 0x811u);
    const win::RECT line = canvas.textRects[0];
    // A margin of 10 on both sides of the 240 wide window: the line runs from 10 to 230.
    EXPECT_EQ(line.left, 10);
    EXPECT_EQ(line.right, 230);
    // Without a logo the line starts at the top. With it the top is 20 + 92 + 185 = 297, whatever
    // the window's height of 80.
    EXPECT_EQ(line.top, c.logo ? 20 + 92 + 185 : 0);
    EXPECT_EQ(line.bottom - line.top, 20);
    if (c.settings->useTodayWatermark) {
      EXPECT_EQ(screen.Received(today::TODAYM_DRAWWATERMARK).size(), 1u);
    }
  }
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  win::DestroyWindow(item);
  win::UnregisterClass(u"PainterTestItem", nullptr);
}

// The host's canvas: the item's drawing lands on the screen's pixels, clipped
// to the item's window, and each Present writes the whole screen as PNG.
TEST_F(TodayTest, TheScreenPictureDrawsTheItemClippedToItsWindowAndSavesIt) {
  const std::filesystem::path file = root_ / "today.png";
  today::ScreenPicture picture(240, 320, file);
  // The item covers the upper 252 of the 320 rows, so the rows from 252 on must keep the screen's
  // own colour.
  picture.SetItemArea(win::RECT{0, 0, 240, 252});
  // A reference to the live picture, so the checks see each later drawing without fetching the
  // pixels again.
  const imaging::Pixels& screen = picture.Pixels();
  const auto colour = [&](int x, int y) {
    // Four bytes for each pixel, blue first. The fill colour 0x402010 is therefore stored as 0x40,
    // 0x20, 0x10 and comes back as the same number.
    const std::uint8_t* pixel = screen.Row(static_cast<std::uint32_t>(y)) + static_cast<std::size_t>(x) * 4;
    return std::uint32_t{pixel[0]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[2];  // back to 0x00BBGGRR
  };
  EXPECT_EQ(colour(120, 300), 0xFFFFFFu) << "the Today screen's window colour";

  // The rectangle reaches beyond both the item's window and the screen, so row 251 has to be the
  // last one filled.
  picture.FillRect(win::RECT{0, 0, 240, 400}, 0x402010);
  EXPECT_EQ(colour(0, 251), 0x402010u);
  EXPECT_EQ(colour(0, 252), 0xFFFFFFu) << "below the item's window";

  // The tap text wraps: its first line is centred in the rectangle, and
  // nothing is drawn outside the rectangle.
  picture.DrawText(u"Tap here to launch Vintrel™ 3D", win::RECT{10, 0, 230, 29}, 0xFFFFFF, today::kItemTextFormat);
  // The start values are the wrong way round on purpose: without any ink left stays greater than
  // right, and the check below reports it.
  int left = 240, right = -1, inkOutside = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 240; ++x) {
      // Whatever differs from the fill counts as ink, softened glyph edges included. The scan goes
      // on to row 59, so text that wraps below the rectangle's bottom at 29 would be found.
      if (colour(x, y) == 0x402010u) continue;
      if (y >= 29 || x < 10 || x >= 230) ++inkOutside;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_EQ(inkOutside, 0);
  ASSERT_LE(left, right) << "no text drawn";
  EXPECT_GT(left, 10) << "the first line is the words that fit, not the whole text";
  // The last column inside the rectangle is 229, so the two terms are the free space on the left
  // and on the right. Three pixels allow for rounding and for the glyphs' own side spacing.
  EXPECT_LE(std::abs((left - 10) - (229 - right)), 3) << "centred";

  // The logo past the window's bottom is cut off; its black is transparent.
  picture.DrawLogo(today::LoadItemLogo(), win::RECT{18, 121, 18 + 185, 121 + 185});
  EXPECT_EQ(colour(18, 121), 0x402010u) << "black corner";
  // The middle of the 185 pixel square: 18 + 92 = 110 across and 121 + 92 = 213 down.
  EXPECT_NE(colour(110, 213), 0x402010u) << "the logo's middle";
  // This point lies inside the logo's rectangle, which ends at row 306, but below the window's end
  // at 252.
  EXPECT_EQ(colour(110, 260), 0xFFFFFFu) << "below the item's window";

  picture.Present();
  const std::optional<imaging::Pixels> read = lumvik_test::ReadSavedFrame(file);
  ASSERT_TRUE(read.has_value());
  const imaging::Pixels& saved = *read;
  EXPECT_EQ(saved.width, 240u);
  EXPECT_EQ(saved.height, 320u);
  // PNG is lossless, so the bytes read back must equal the picture in memory exactly.
  EXPECT_EQ(saved.bytes, screen.bytes);
}

// --- ToggleLumvik -------------------------------------------------------------------------------

TEST_F(TodayTest, ToggleTwiceRestoresEnabledAndNotifiesTheTodayScreenTwice) {
  win::testing::StandInWindow screen(today::kTodayScreenClass);
  winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, today::kOurItemKey, today::kEnabledValue, 1);
  // Neither 0 nor 1, so a read that stores nothing cannot pass for a toggled value.
  std::uint32_t enabled = 7;
  EXPECT_TRUE(today::ToggleTodayItem());
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, today::kOurItemKey, today::kEnabledValue, &enabled);
  EXPECT_EQ(enabled, 0u);
  EXPECT_TRUE(today::ToggleTodayItem());
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, today::kOurItemKey, today::kEnabledValue, &enabled);
  EXPECT_EQ(enabled, 1u);
  // Collected after both toggles: one message for each change, with wParam telling the Today
  // screen to reload its items.
  const auto notifications = screen.Received(win::WM_WININICHANGE);
  ASSERT_EQ(notifications.size(), 2u);
  for (const win::MSG& message : notifications) EXPECT_EQ(message.wParam, today::kReloadTodayItems);
}

TEST_F(TodayTest, ToggleLeavesAnEnabledOfAnotherTypeOrAMissingKeyAlone) {
  win::testing::StandInWindow screen(today::kTodayScreenClass);
  EXPECT_FALSE(today::ToggleTodayItem());  // no key
  // A string in place of the number: the toggle has to refuse it and must not replace it by a
  // DWORD, so the value is read back as a string below.
  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, today::kOurItemKey, today::kEnabledValue, u"1");
  EXPECT_FALSE(today::ToggleTodayItem());
  char16_t text[8] = {};
  ASSERT_EQ(winreg::RegistryGetString(winreg::HKEY_LOCAL_MACHINE, today::kOurItemKey, today::kEnabledValue, text, 8),
            winreg::S_OK);
  EXPECT_EQ(std::u16string(text), u"1");
  // Nothing was changed, so the Today screen must not be told to reload.
  EXPECT_TRUE(screen.Received(win::WM_WININICHANGE).empty());
}

// --- LumvikActivateToday ----------------------------------------------------------------------

std::string Format(const winlocale::SYSTEMTIME& time) {
  char text[64];
  // Fixed widths down to the milliseconds, so an appointment that is not exactly at midnight shows
  // up in the comparison. The day of the week is left out.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute, time.wSecond, time.wMilliseconds);
  return text;
}

TEST_F(TodayTest, TheAppointmentIsTheStartOfTheNextLocalDay) {
  // Each case gives the time in UTC and expects the appointment in local time. For Berlin
  // 22:59:59.500 UTC is 23:59:59.500 local, so the next day is half a second away. For New York
  // 00:30 UTC on 1 November is still 20:30 on 31 October, so the next local day is 1 November.
  struct Case {
    const char* zone;
    system_clock::time_point now;
    const char* appointment;
  } cases[] = {
      {"UTC", Utc(2026, 6, 15, 23, 59, 59, 500), "2026-06-16 00:00:00.000"},  // half a second ahead
      {"UTC", Utc(2026, 12, 31, 8, 0, 0), "2027-01-01 00:00:00.000"},
      // The eves of daylight-saving changes: 23:59:59.500 local, and an evening before the clocks go back.
      {"Europe/Berlin", Utc(2026, 3, 28, 22, 59, 59, 500), "2026-03-29 00:00:00.000"},
      {"America/New_York", Utc(2026, 11, 1, 0, 30, 0), "2026-11-01 00:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.appointment);
    // Zone and clock are both set before the run, which works out the local date from them.
    SetTimeZone(c.zone);
    clock_.SetTime(c.now);
    EXPECT_EQ(today::RunActivateToday(u"-t"), 0);
    const auto appointment = scheduler::testing::AppointmentOf(today::kActivateTodayProgram);
    ASSERT_TRUE(appointment.has_value());
    // A later run replaces the program's appointment. Neighbouring cases expect different dates,
    // so one left over from the case before would not pass.
    EXPECT_EQ(Format(*appointment), c.appointment);
  }
}

TEST_F(TodayTest, WithoutAShellActivateTodayOnlyReschedules) {
  today::SaveLastLaunch(1234);
  int sleeps = 0;
  today::ActivateTiming timing;
  // Counts the pauses without waiting; with no shell to close there should be none, even on a
  // resume.
  timing.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
  // The state name is tried in two spellings, and the outcome without a shell must be the same for
  // both.
  for (const char16_t* state : {u"on", u"resuming", u"Resuming"}) {
    power::testing::SetSystemPowerState(state);
    EXPECT_EQ(today::RunActivateToday(u"", timing), 0);
    EXPECT_EQ(today::ReadLastLaunch(), 1234u);
    // Looked up in a different case from the name it was made with: program paths are compared
    // without regard to case.
    EXPECT_TRUE(scheduler::testing::AppointmentOf(u"\\Windows\\lumvikactivatetoday.exe").has_value());
    // Back to 0 after each run, so whatever unattended mode the run requests is also released.
    EXPECT_EQ(power::testing::UnattendedModeDepth(), 0);
  }
  EXPECT_EQ(sleeps, 0);
}

// --- the schedule runner and the shared power state ----------------------------------------

std::u16string SystemPowerState() {
  // Zeroed, so that the result is an empty string if the call writes no name.
  char16_t name[260] = {};
  power::GetSystemPowerState(name, 260, nullptr);
  return name;
}

// What another process of the device reads as the system power state: the
// child's exit code is 0 when it read `expected`.
int ReadInAnotherProcess(const std::u16string& expected) {
  const pid_t child = fork();
  // _exit leaves without the exit handlers and buffered output that the child copied from the test
  // program; a plain exit could print the parent's output twice.
  if (child == 0) _exit(SystemPowerState() == expected ? 0 : 1);
  int status = -1;
  waitpid(child, &status, 0);
  // A child that a signal ended gives -1, which matches neither answer, so a crash is not taken
  // for a different state.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(TodayTest, ThePowerStateIsTheSameInEveryProcessOfTheDevice) {
  EXPECT_EQ(SystemPowerState(), u"on");
  EXPECT_EQ(ReadInAnotherProcess(u"on"), 0);
  power::testing::SetSystemPowerState(u"resuming");
  // The child reads the state itself after the fork and reports by its exit code, because its
  // memory is separate from the parent's.
  EXPECT_EQ(ReadInAnotherProcess(u"resuming"), 0);
  const pid_t child = fork();  // another process resumes: this one sees it
  if (child == 0) {
    power::testing::SetSystemPowerState(u"on");
    _exit(0);
  }
  // Waits for the child's end, so that its change is complete before this process reads the state.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(SystemPowerState(), u"on");
  power::testing::SetSystemPowerState(u"resuming");
  power::testing::Reset();
  // The Reset also has to reach the other processes, not just the values held in this one.
  EXPECT_EQ(ReadInAnotherProcess(u"on"), 0);
}

// Runs the calling thread's timers that are due.
void Pump() {
  // PeekMessage returns at once when the queue is empty, where GetMessage would block; with the
  // clock standing still no further timer would come.
  win::MSG message{};
  while (win::PeekMessage(&message, 0, 0, 0, win::PM_REMOVE)) win::DispatchMessage(&message);
}

std::vector<std::string> Started() {
  std::vector<std::string> programs;
  // Keeps the order of the launches, which the runner test compares.
  for (const auto& launch : process::testing::Launches()) programs.push_back(launch.program);
  return programs;
}

TEST_F(TodayTest, TheRunnerStartsEachProgramOnceWhenItsAppointmentComesDue) {
  // Drops launches recorded by earlier tests, because the counts below start from zero.
  process::testing::Reset();
  // The third field is the day of the week, left at 0; the date is the fourth, so this is 15 June,
  // 12:00:02.
  const winlocale::SYSTEMTIME early{2026, 6, 0, 15, 12, 0, 2, 0};
  const winlocale::SYSTEMTIME later{2026, 6, 0, 15, 12, 0, 5, 0};
  const winlocale::SYSTEMTIME tomorrow{2026, 6, 0, 16, 0, 0, 0, 0};
  // Later.exe is entered first, so the order of the starts below must come from the times and not
  // from the order of entry.
  ASSERT_TRUE(scheduler::CeRunAppAtTime(u"\\Windows\\Later.exe", &later));
  ASSERT_TRUE(scheduler::CeRunAppAtTime(u"\\Windows\\Early.exe", &early));
  ASSERT_TRUE(scheduler::CeRunAppAtTime(today::kActivateTodayProgram, &tomorrow));
  // Its timer belongs to this thread, so nothing runs until Pump dispatches the messages.
  today::ScheduleRunner runner;

  clock_.Advance(1s);  // 12:00:01
  Pump();
  EXPECT_TRUE(Started().empty());
  clock_.Advance(4s);  // 12:00:05: both are due, the earlier first
  Pump();
  EXPECT_EQ(Started(), (std::vector<std::string>{"\\Windows\\Early.exe", "\\Windows\\Later.exe"}));
  // A started appointment is removed, which is what keeps the next timer from starting the program
  // again.
  EXPECT_FALSE(scheduler::testing::AppointmentOf(u"\\Windows\\Early.exe").has_value());
  EXPECT_FALSE(scheduler::testing::AppointmentOf(u"\\Windows\\Later.exe").has_value());
  clock_.Advance(1s);
  Pump();
  EXPECT_EQ(Started().size(), 2u);  // an appointment runs once

  clock_.SetTime(Utc(2026, 6, 16, 0, 0, 0));  // midnight (UTC here)
  // SetTime puts the clock at midnight itself; the further second lets the runner's timer come due
  // before Pump.
  clock_.Advance(1s);
  Pump();
  ASSERT_EQ(Started().size(), 3u);
  EXPECT_EQ(process::testing::Launches().back().program, "\\windows\\LumvikActivateToday.exe");
  // Started without arguments, which is the normal run and not the -t one.
  EXPECT_EQ(process::testing::Launches().back().commandLine, "");
  process::testing::Reset();
}

}  // namespace
