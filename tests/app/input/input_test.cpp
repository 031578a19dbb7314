// Keys, flicks and the keyboard driver: the key mapping, the flick detector
// at and around its thresholds, the application's direction handlers with a
// movie that consumes chosen keys, and the driver's input word.

#include <gtest/gtest.h>

#include "app/input/input_handlers.h"
#include "app/input/key_input.h"
#include "app/input/keyboard_driver_client.h"
#include "app/input/vintrel.h"
#include "platform/debug/debug_output.h"
#include "platform/keyboard/test_control.h"
#include "tests/support/molvo_fixture.h"
#include "tests/support/recording_log.h"

namespace {

using Lumvik::Services::Vintrel::Vintrel;
using HandledFlag = out_param<bool>;

// Records every key, swipe completion and mouse event; consumes the key
// codes listed in `consume` and every mouse event while `consumeMouse`.
const std::string kRecordingMovie = R"(<movie library="Input">
  <root/>
  <script name="main"><![CDATA[
    events = ""
    consume = {}
    consumeMouse = false
    local function note(text) events = events .. text .. " " end
    function OnKeyEvent(kind, code, flag) note((kind == 1 and "down" or "up") .. code); return consume[code] == true end
    function OnSwipeComplete(code, x, y) note("swipe" .. code .. "@" .. x .. "," .. y) end
    function OnMouseEvent(message, x, y) note("mouse" .. message); return consumeMouse end
  ]]></script>
</movie>)";

// The fixture is itself the target the input handlers work on, so a change of inputEnabled_ counts
// from the next message, and the keys end up in the recording movie.
class InputTest : public molvo_test::MolvoTest, public Lumvik::IInputTarget {
 protected:
  void SetUp() override {
    MolvoTest::SetUp();
    movie_ = LoadMovie(kRecordingMovie);
  }
  bool IsInputEnabled() const override { return inputEnabled_; }
  molvo::Movie* GetMovie() override { return movie_.get(); }

  // Adds to the script's table without clearing it, so the codes of several calls add up within a
  // test.
  void Consume(std::initializer_list<int> codes) {
    for (int code : codes) Run("consume[" + std::to_string(code) + "] = true");
  }
  // A failed ASSERT in this helper leaves just the helper; the test goes on, marked as failed.
  void Run(const std::string& chunk) { ASSERT_EQ(luaL_dostring(movie_->GetLuaState(), chunk.c_str()), 0); }
  // Reads and clears in one step, so a comparison sees what happened since the call before it.
  std::string Events() {
    std::string events = Global(movie_->GetLuaState(), "events");
    Run("events = ''");
    return events;
  }

  molvo::Ref<molvo::Movie> movie_;
  bool inputEnabled_ = true;
  lumvik_test::RecordingLog log_;
};

TEST_F(InputTest, ProcessKeyMapsTheSystemTalkAndEndKeys) {
  // The script sees codes after the mapping: key 114 arrives as 226, so 226 is what has to be
  // consumed. Key 13 has no mapping and arrives unchanged.
  Consume({226});
  EXPECT_TRUE(Lumvik::ProcessKey(*movie_, Lumvik::KeyEvent_Down, 114));
  EXPECT_FALSE(Lumvik::ProcessKey(*movie_, Lumvik::KeyEvent_Up, 91));
  EXPECT_FALSE(Lumvik::ProcessKey(*movie_, Lumvik::KeyEvent_Down, 92));
  EXPECT_FALSE(Lumvik::ProcessKey(*movie_, Lumvik::KeyEvent_Up, 115));
  EXPECT_FALSE(Lumvik::ProcessKey(*movie_, Lumvik::KeyEvent_Down, 13));
  EXPECT_EQ(Events(), "down226 up224 down225 up227 down13 ");
}

TEST(KeyOfCharacter, LettersBecomeUpperCaseAndNavigationCodesAreDropped) {
  EXPECT_EQ(Lumvik::KeyOfCharacter('a'), 'A');
  EXPECT_EQ(Lumvik::KeyOfCharacter('z'), 'Z');
  EXPECT_EQ(Lumvik::KeyOfCharacter('Q'), 'Q');
  EXPECT_EQ(Lumvik::KeyOfCharacter('5'), '5');
  // As numbers these characters equal key codes: '%', '&', '\'' and '(' are 37 to 40, the codes of
  // the arrow keys, and '\r' and ' ' are 13 and 32. Passed on, a typed parenthesis would act as an
  // arrow key.
  for (int dropped : {'(', '&', '%', '\'', '\r', ' '}) EXPECT_EQ(Lumvik::KeyOfCharacter(dropped), std::nullopt);
}

TEST_F(InputTest, ATypedLetterReachesTheMovieAsUpperCaseDownAndUp) {
  const int key = Lumvik::KeyOfCharacter('a').value();
  // The result is 65, the number of 'A', so the character can be handed to Consume as it is; 'a'
  // would be 97 and would not match.
  Consume({'A'});
  const Lumvik::KeyPress press = Lumvik::SendKeyPress(*movie_, key);
  EXPECT_TRUE(press.downConsumed);
  EXPECT_TRUE(press.upConsumed);
  EXPECT_EQ(Events(), "down65 up65 ");
}

// The flick table: handlers that take every flick; which event fired and
// whether the button-up was consumed.
struct Flick {
  int downX, downY, upX, upY;
  const char* fired;  // "" when nothing fired
  int swipeKey;       // 0 when no completion
};

// Drives the detector without a movie: the four direction handlers share Take, which notes the
// direction and answers with take_.
class FlickTable : public ::testing::Test {
 protected:
  void SetUp() override {
    flicks_.OnUp.ConnectMember(this, &FlickTable::Up);
    flicks_.OnDown.ConnectMember(this, &FlickTable::Down);
    flicks_.OnLeft.ConnectMember(this, &FlickTable::Left);
    flicks_.OnRight.ConnectMember(this, &FlickTable::Right);
    flicks_.OnSwipeComplete.ConnectMember(this, &FlickTable::Complete);
  }
  void Take(const char* name, HandledFlag handled) {
    // Appended, not assigned, so a gesture that fired two directions would show up as "RightUp"
    // and fail the comparison.
    fired_ += name;
    handled.set(take_);
  }
  void Up(HandledFlag handled) { Take("Up", handled); }
  void Down(HandledFlag handled) { Take("Down", handled); }
  void Left(HandledFlag handled) { Take("Left", handled); }
  void Right(HandledFlag handled) { Take("Right", handled); }
  void Complete(std::int32_t key, std::int32_t, std::int32_t) { swipeKey_ = key; }

  // Plays button-down, move and button-up, and returns whether the button-up was consumed. It
  // reads just the four coordinates; comparing `fired` and `swipeKey` is left to the caller. Both
  // recorded values are reset first, so a 0 in swipeKey_ means that no completion ran.
  bool Gesture(const Flick& f) {
    fired_.clear();
    swipeKey_ = 0;
    EXPECT_FALSE(flicks_.ProcessMouseMessage(0x201, f.downX, f.downY));
    EXPECT_FALSE(flicks_.ProcessMouseMessage(0x200, f.upX, f.upY));  // moves never count
    return flicks_.ProcessMouseMessage(0x202, f.upX, f.upY);
  }

  lumvik_test::RecordingLog log_;
  // Declared after log_, whose logger it takes: members are built in this order and destroyed in
  // reverse.
  Vintrel flicks_{log_.Logger(u"Vintrel")};
  std::string fired_;
  int swipeKey_ = 0;
  bool take_ = true;
};

TEST_F(FlickTable, ThresholdsAreStrictAndDiagonalsAreHorizontal) {
  // A horizontal flick needs more than 100 across, a vertical one more than 50 down or up and also
  // more than the distance across. From (0, 0) to (60, 61), 61 beats both 50 and 60, so it is
  // "Down"; to (80, 80) it is too short across and not steep enough, so nothing fires. Horizontal
  // names are the opposite of the finger's movement, vertical ones follow it.
  const Flick cases[] = {
      {200, 100, 50, 110, "Right", 230},  // finger moved left by 150
      {50, 100, 200, 90, "Left", 231},    // finger moved right by 150
      {100, 300, 110, 200, "Up", 229},    // finger moved up by 100: completion 229
      {100, 100, 90, 200, "Down", 228},   // finger moved down by 100: completion 228
      {200, 100, 100, 100, "", 0},        // exactly 100 across
      {200, 100, 99, 100, "Right", 230},  // 101 across
      {100, 100, 100, 150, "", 0},        // exactly 50 down
      {100, 100, 100, 151, "Down", 228},  // 51 down
      {0, 0, 120, 120, "Left", 231},      // diagonal beyond 100: horizontal
      {0, 0, 80, 80, "", 0},              // diagonal of 80: |dy| is not more than |dx|
      {0, 0, 60, 61, "Down", 228},        // steeper than diagonal
      {0, 0, 110, 60, "Left", 231},
  };
  for (const Flick& f : cases) {
    const bool consumed = Gesture(f);
    EXPECT_EQ(fired_, f.fired) << f.downX << "," << f.downY << " -> " << f.upX << "," << f.upY;
    EXPECT_EQ(swipeKey_, f.swipeKey) << f.downX << "," << f.downY << " -> " << f.upX << "," << f.upY;
    // The handlers take whatever fires here, so a button-up is consumed exactly in the rows that
    // expect a completion.
    EXPECT_EQ(consumed, f.swipeKey != 0);
  }
}

TEST_F(FlickTable, AnUntakenHorizontalFlickIsNotTriedVerticallyAndIsNotConsumed) {
  take_ = false;
  EXPECT_FALSE(Gesture({200, 100, 50, 110, "", 0}));
  // The flick was recognised and its handler ran, but it declined. Completion and consumption
  // depend on that answer, not on the gesture.
  EXPECT_EQ(fired_, "Right");
  EXPECT_EQ(swipeKey_, 0);
}

TEST_F(FlickTable, DisabledDirectionsAreSkipped) {
  flicks_.SetHorizontalEnabled(false);
  EXPECT_FALSE(Gesture({100, 100, 200, 100, "", 0}));
  EXPECT_EQ(fired_, "");
  EXPECT_TRUE(Gesture({100, 300, 110, 200, "Up", 229}));
  flicks_.SetHorizontalEnabled(true);
  // Vertical flicks still work at this point, as the gesture above shows; after this call the same
  // gesture does nothing.
  flicks_.DisableAll();
  EXPECT_FALSE(flicks_.GetVerticalEnabled());
  EXPECT_FALSE(Gesture({100, 300, 110, 200, "", 0}));
  EXPECT_EQ(fired_, "");
}

TEST_F(FlickTable, AButtonUpWithoutADownComparesWithTheLastDown) {
  fired_.clear();
  // The start point still has its initial value, so the distance across is 150 - 0, which is over
  // 100 and, being positive, fires OnLeft.
  EXPECT_TRUE(flicks_.ProcessMouseMessage(0x202, 150, 0));  // from (0, 0)
  EXPECT_EQ(fired_, "Left");
}

TEST_F(InputTest, AConsumedFlickReachesTheMovieAsKeysAndASwipeCompletion) {
  Vintrel flicks(log_.Logger(u"Vintrel"));
  Lumvik::InputHandlers handlers(*this, log_.Logger(u"application"));
  handlers.ConnectTo(flicks);
  // Key 231 is left out, so the third gesture below meets a movie that does not want it.
  Consume({230, 228});

  flicks.ProcessMouseMessage(0x201, 200, 100);
  EXPECT_TRUE(flicks.ProcessMouseMessage(0x202, 50, 110));
  // The handler sends the key down and up first. Because the movie consumed it, the flick counts
  // as taken, and the completion follows with the point where the finger was lifted.
  EXPECT_EQ(Events(), "down230 up230 swipe230@50,110 ");

  flicks.ProcessMouseMessage(0x201, 100, 300);
  EXPECT_TRUE(flicks.ProcessMouseMessage(0x202, 110, 200));  // finger up: OnUp sends 228
  EXPECT_EQ(Events(), "down228 up228 swipe229@110,200 ");

  flicks.ProcessMouseMessage(0x201, 50, 100);  // OnLeft: key 231 not consumed
  EXPECT_FALSE(flicks.ProcessMouseMessage(0x202, 200, 100));
  // The movie saw the key but did not consume it, so the flick is not taken and no swipe
  // completion follows.
  EXPECT_EQ(Events(), "down231 up231 ");

  // With input disabled the handler does not even offer the key, so the movie records nothing.
  inputEnabled_ = false;
  flicks.ProcessMouseMessage(0x201, 200, 100);
  EXPECT_FALSE(flicks.ProcessMouseMessage(0x202, 50, 110));
  EXPECT_EQ(Events(), "");
}

TEST_F(InputTest, AFlickAScriptAlreadyTookIsLeftAlone) {
  Vintrel flicks(log_.Logger(u"Vintrel"));
  struct Taker {
    void Take(HandledFlag handled) { handled.set(true); }
  } taker;
  flicks.OnRight.ConnectMember(&taker, &Taker::Take);  // runs before the application's handler
  Lumvik::InputHandlers handlers(*this, log_.Logger(u"application"));
  handlers.ConnectTo(flicks);
  flicks.ProcessMouseMessage(0x201, 200, 100);
  EXPECT_TRUE(flicks.ProcessMouseMessage(0x202, 50, 110));
  // No key down or up: the handler found the flag already set and sent nothing. The completion
  // still comes, because the flick was taken, no matter by whom.
  EXPECT_EQ(Events(), "swipe230@50,110 ");
}

TEST(KeyboardDriver, TheTalkKeyIsSentAsOneInputWordOnAFreshDevice) {
  keyboard::testing::TestControl driver;
  // The key is in the upper half of the word and the press in the lowest bit: 114 is 0x72, so a
  // press is 0x00720001 and a release 0x00720000.
  EXPECT_EQ(Lumvik::KeyboardDriverWord(114, true), 0x00720001u);
  EXPECT_TRUE(Lumvik::SendKeyToKeyboardDriver(114, true));
  EXPECT_TRUE(Lumvik::SendKeyToKeyboardDriver(114, false));
  const auto calls = driver.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].code, 0xB201Cu);
  EXPECT_EQ(calls[0].words, std::vector<std::uint32_t>{0x00720001u});
  EXPECT_EQ(calls[0].outSize, 0u);
  EXPECT_EQ(calls[1].words, std::vector<std::uint32_t>{0x00720000u});
  // Two sends make two opens and leave no handle, so a send opens the device and closes it again
  // by itself.
  EXPECT_EQ(driver.OpenCount(), 2);
  EXPECT_EQ(driver.OpenHandleCount(), 0);
}

TEST(KeyboardDriver, FailuresAreReportedOnTheDebugOutputAndCloseTheDevice) {
  keyboard::testing::TestControl driver;
  debugout::DebugOutputCapture output;
  driver.SetDeviceMissing(true);
  EXPECT_FALSE(Lumvik::SendKeyToKeyboardDriver(115, true));
  EXPECT_EQ(output.Text(), "Error: Cannot open KBD1:\r\n");
  driver.SetDeviceMissing(false);
  output.Clear();
  // The device can be opened this time and the call after it fails, so there is a handle to give
  // back; the count of 0 below shows that the error path closes it.
  driver.FailNextCall();
  EXPECT_FALSE(Lumvik::SendKeyToKeyboardDriver(115, true));
  EXPECT_EQ(output.Text(), "Error: KBD1 ioctl failed\r\n");
  EXPECT_EQ(driver.OpenHandleCount(), 0);
  EXPECT_FALSE(Lumvik::KeyboardDriverIoControl(0x1234, nullptr, 0, nullptr, 0));  // not the driver's code
}

}  // namespace
