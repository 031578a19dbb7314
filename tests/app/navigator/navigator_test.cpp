// The navigator: SetMode's words and refusals, one swipe per slide gesture,
// wheel records, and sensor buttons answered with movie keys.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "app/input/input_handlers.h"
#include "app/navigator/navigator.h"
#include "platform/drivers/test_control.h"
#include "qorapi/qorapi.h"
#include "tests/support/molvo_fixture.h"
#include "tests/support/recording_log.h"

namespace {

using Lumvik::Services::Navigator::Navigator;
using Lumvik::Services::Navigator::WheelEvent;
using HandledFlag = out_param<bool>;

// No window is created for this handle; the tests hand the same value to QorNavOpen and to
// SetHWND.
constexpr win::HWND kWindow = 0x40;

// Opening the sensor starts QorAPI's data thread; the library stops it when the
// process exits, which must not hang.
void OpenSensor() { ASSERT_TRUE(QorNavOpen(kWindow, 1)); }
// SentWords compares each recorded control call with this code, so other requests to the sensor do
// not end up among the mode words.
constexpr std::uint32_t kSetModeCode = 0xA000C064;

// Runs the navigator against a controlled driver and a recording log. A test calls SetMode or
// feeds a slide or wheel message, then checks the words that reached "NAV1:", the signals that
// fired and the log lines.
class NavigatorTest : public ::testing::Test {
 protected:
  // The mode words sent to the sensor since the last call.
  std::vector<std::uint32_t> SentWords() {
    std::vector<std::uint32_t> words;
    for (const drivers::testing::ControlCall& call : driver_.Calls(u"NAV1:")) {
      // A mode request is 12 bytes long. A request of another size is skipped rather than
      // reported, so it would show up as an absent word in the caller's comparison.
      if (call.code != kSetModeCode || call.in.size() != 12) continue;
      std::uint32_t word;
      // The word fills the last 4 of the 12 bytes. Copying it out avoids reading a 32-bit value
      // through a byte pointer that may not be aligned for it.
      std::memcpy(&word, call.in.data() + 8, 4);
      words.push_back(word);
    }
    // Forgetting the calls here lets each comparison see just what the latest SetMode sent.
    driver_.ClearCalls();
    return words;
  }

  drivers::testing::TestControl driver_;
  lumvik_test::RecordingLog log_;
  // Declared after the driver and the log, so it is built last and destroyed first, while both
  // still exist.
  Navigator navigator_{log_.Logger(u"navigator")};
};

// Modes 1 to 4 each send one word and keep it. Before SetHWND, and for modes 5, 6 and 0, SetMode
// sends nothing and writes a level 3 line instead.
TEST_F(NavigatorTest, SetModeSendsTheWordOfEachModeAndRefusesTheRest) {
  navigator_.SetMode(1);
  EXPECT_TRUE(SentWords().empty());
  EXPECT_TRUE(log_.Has("3|navigator|Calling SetMode before hWnd is initialized with SetHWND()"));

  OpenSensor();
  navigator_.SetHWND(kWindow);
  driver_.ClearCalls();
  const std::pair<int, std::uint32_t> accepted[] = {{1, 96}, {2, 160}, {3, 224}, {4, 36}};
  for (const auto& [mode, word] : accepted) {
    navigator_.SetMode(mode);
    // Comparing with a one-element vector also fails if the same word is sent twice.
    EXPECT_EQ(SentWords(), std::vector<std::uint32_t>{word}) << mode;
    EXPECT_EQ(navigator_.GetModeWord(), word);
  }

  // The line logged before SetHWND must go, because Records() is compared as a whole below.
  log_.Clear();
  navigator_.SetMode(5);
  navigator_.SetMode(6);
  navigator_.SetMode(0);
  EXPECT_TRUE(SentWords().empty());
  // 36 is the word of mode 4, the last one accepted; the three refused modes left it in place.
  EXPECT_EQ(navigator_.GetModeWord(), 36u);
  EXPECT_EQ(log_.Records(), (std::vector<std::string>{
                                "3|navigator|Cannot enable slide and wheel at the same time.",
                                "3|navigator|Cannot enable slide and wheel at the same time.",
                                "3|navigator|Cannot disable Navigator this way for now.",
                            }));
}

// The kept word follows the driver's answer, not the request: mode 2 would give 160, but its call
// fails and the 96 of mode 1 stays.
TEST_F(NavigatorTest, AModeTheDriverRefusesIsNotKept) {
  OpenSensor();
  navigator_.SetHWND(kWindow);
  navigator_.SetMode(1);
  // Armed after mode 1 has gone through, so the failure hits the call made for mode 2.
  driver_.FailNthCall(u"NAV1:", 1);
  navigator_.SetMode(2);
  EXPECT_EQ(navigator_.GetModeWord(), 96u);
}

// All four handlers append to one string, so a single comparison checks which swipes fired, how
// often and in what order. They leave the handled flag untouched.
struct SwipeCounter {
  void Up(HandledFlag) { fired += "Up "; }
  void Down(HandledFlag) { fired += "Down "; }
  void Left(HandledFlag) { fired += "Left "; }
  void Right(HandledFlag) { fired += "Right "; }
  std::string fired;
};

// A slide marks the navigator busy and OnWMSlideEnd releases it; a second slide in between is
// logged and dropped. The direction sits in the high byte: 0x0600 is up, 0x0000 right, 0x0200 down
// and 0x0400 left.
TEST_F(NavigatorTest, OneSwipePerSlideGesture) {
  SwipeCounter counter;
  navigator_.OnSwipeUp.ConnectMember(&counter, &SwipeCounter::Up);
  navigator_.OnSwipeDown.ConnectMember(&counter, &SwipeCounter::Down);
  navigator_.OnSwipeLeft.ConnectMember(&counter, &SwipeCounter::Left);
  navigator_.OnSwipeRight.ConnectMember(&counter, &SwipeCounter::Right);

  navigator_.OnWMSlide(0x0600, 0);
  navigator_.OnWMSlide(0x0600, 0);  // no slide end between: blocked
  EXPECT_EQ(counter.fired, "Up ");
  EXPECT_TRUE(log_.Has("0|navigator|OnWMSlide - blocking to avoid multiple slide message"));

  for (win::WPARAM direction : {0x0000, 0x0200, 0x0400}) {
    // The slide before this one left the navigator busy, so without the end message the next
    // direction would be blocked.
    navigator_.OnWMSlideEnd();
    navigator_.OnWMSlide(direction, 0);
  }
  EXPECT_EQ(counter.fired, "Up Right Down Left ");
  EXPECT_TRUE(log_.Has("0|navigator|Slide Left"));

  navigator_.OnWMSlideEnd();
  // The high byte of 0x0100 is 1, which matches no direction: the value is logged and no signal
  // fires, yet the slide still counts as busy until its end.
  navigator_.OnWMSlide(0x0100, 0);
  EXPECT_EQ(counter.fired, "Up Right Down Left ");
  EXPECT_TRUE(log_.Has("2|navigator|Slide with unknown direction: 1"));
  EXPECT_TRUE(navigator_.IsSlideBusy());
}

struct WheelRecorder {
  void Record(WheelEvent event) { events.push_back(event); }
  std::vector<WheelEvent> events;
};

// Each wheel message is unpacked into a WheelEvent and passed to its own signal; two recorders
// show that a turn and its end do not mix.
TEST_F(NavigatorTest, WheelMessagesBecomeRecords) {
  WheelRecorder wheel, end;
  navigator_.OnWheel.ConnectMember(&wheel, &WheelRecorder::Record);
  navigator_.OnWheelEnd.ConnectMember(&end, &WheelRecorder::Record);
  // The low byte of 0x0805 is the speed, 5, and the high byte 0x08 means clockwise. In 0x00031020
  // the high word is the total movement, 3, the lowest byte the start, 0x20, and the byte above it
  // the current position, 0x10.
  navigator_.OnWMWheel(0x0805, 0x00031020);
  // Edge values: 0x0A is counterclockwise, and a movement of 0xFFFF must come out as 65535, not as
  // -1.
  navigator_.OnWMWheelEnd(0x0A7F, static_cast<win::LPARAM>(0xFFFF00FFu));
  ASSERT_EQ(wheel.events.size(), 1u);
  const WheelEvent& turn = wheel.events[0];
  EXPECT_EQ(turn.direction, Lumvik::Services::Navigator::Clockwise);
  EXPECT_EQ(turn.speed, 5);
  EXPECT_EQ(turn.startPosition, 0x20);
  EXPECT_EQ(turn.currentPosition, 0x10);
  EXPECT_EQ(turn.totalMovement, 3);
  ASSERT_EQ(end.events.size(), 1u);
  EXPECT_EQ(end.events[0].direction, Lumvik::Services::Navigator::CounterClockwise);
  EXPECT_EQ(end.events[0].speed, 0x7F);
  EXPECT_EQ(end.events[0].startPosition, 0xFF);
  EXPECT_EQ(end.events[0].totalMovement, 0xFFFF);
  EXPECT_EQ(log_.Records(), (std::vector<std::string>{"0|navigator|OnWMWheel", "0|navigator|OnWMWheelEnd"}));
}

// Sensor swipes and buttons through the application's handlers, with a movie
// that consumes keys 228 and 13 only.
const std::string kMovie = R"(<movie library="Nav"><root/><script name="main"><![CDATA[
  events = ""
  function OnKeyEvent(kind, code, flag) events = events .. kind .. ":" .. code .. " "; return code == 228 or code == 13 end
]]></script></movie>)";

// The fixture is itself the input target, so a swipe runs from the navigator's signal through
// handlers_ to GetMovie() and ends in the script's OnKeyEvent, which notes it in "events" as kind
// and code.
class NavigatorInputTest : public molvo_test::MolvoTest, public Lumvik::IInputTarget {
 protected:
  bool IsInputEnabled() const override { return true; }
  molvo::Movie* GetMovie() override { return movie_.get(); }
  std::string Events() { return Global(movie_->GetLuaState(), "events"); }

  void SetUp() override {
    MolvoTest::SetUp();
    movie_ = LoadMovie(kMovie);
    // From here on the navigator's signals reach the handlers; the movie is already loaded, so
    // GetMovie() has something to return.
    handlers_.ConnectTo(navigator_);
  }

  lumvik_test::RecordingLog log_;
  Navigator navigator_{log_.Logger(u"navigator")};
  Lumvik::InputHandlers handlers_{*this, log_.Logger(u"application")};
  molvo::Ref<molvo::Movie> movie_;
};

// The directions are up, down, left and right. Up arrives as key 228 and down as 229, each pressed
// (1) and released (2); left and right add nothing to the events.
TEST_F(NavigatorInputTest, SwipesUpAndDownAreKeysLeftAndRightAreNot) {
  for (win::WPARAM direction : {0x0600, 0x0200, 0x0400, 0x0000}) {
    navigator_.OnWMSlide(direction, 0);
    navigator_.OnWMSlideEnd();
  }
  EXPECT_EQ(Events(), "1:228 2:228 1:229 2:229 ");
}

// OnWMButton returns what the movie's handler returned. Button 114 reaches the script as 226,
// which it does not consume, so the answer is false; 13 keeps its code and is consumed. Kind 3 is
// not passed on at all, as the events show.
TEST_F(NavigatorInputTest, ButtonsGoToTheMovieAndReportWhetherConsumed) {
  EXPECT_FALSE(navigator_.OnWMButton(1, 114));  // the talk key: left for the keyboard driver
  EXPECT_FALSE(navigator_.OnWMButton(2, 114));
  EXPECT_TRUE(navigator_.OnWMButton(1, 13));
  EXPECT_FALSE(navigator_.OnWMButton(3, 13));  // neither down nor up
  EXPECT_EQ(Events(), "1:226 2:226 1:13 ");
  EXPECT_TRUE(log_.Has("0|navigator|OnWMButton 114"));
  EXPECT_TRUE(log_.Has("0|application|keydown 114"));
  EXPECT_TRUE(log_.Has("0|application|keyup 114"));
}

}  // namespace
