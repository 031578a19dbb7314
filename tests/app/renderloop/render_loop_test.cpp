// The render loop: which requests start a burst, flag merging, the movie's
// own requests, mouse moves and WM_QUIT during a burst, compaction when idle,
// the visibility hook and the backlight pause.
#include "app/renderloop/render_loop.h"

#include <chrono>
#include <thread>

#include "app/window/shell_messages.h"
#include "platform/power/power.h"
#include "platform/windows/test_control.h"
#include "tests/support/shell_window_fixture.h"

namespace lumvik_test {
namespace {

using Lumvik::WM_RENDER_REQUEST;

// Counts updates and burst starts; animates while fewer than `limit` updates ran.
constexpr const char* kCountingMovie = R"(frames = 0
resets = 0
limit = 0
function OnUpdate(frame, reset)
  frames = frames + 1
  if reset then resets = resets + 1 end
  return frames < limit
end
function OnMouseEvent(message, x, y)
  mouse = message .. ":" .. x .. "," .. y
  return true
end)";

// With the limit at 5 the movie asks for more frames on updates 1 to 4 and is idle on the fifth,
// so a burst that runs until idle counts five frames.
class RenderLoopTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    UseMovie(kCountingMovie);
    SetGlobal("limit", 5);
  }

  // Handles the waiting messages (at most `limit`); false when WM_QUIT ended the loop.
  bool Pump(int limit = 100) {
    win::MSG message;
    // The null window takes messages for the whole thread. The step limit keeps a test from
    // spinning if each handled message posts another.
    for (int step = 0; step < limit && win::PeekMessage(&message, 0, 0, 0, win::PM_REMOVE); ++step) {
      if (!loop_.Handle(message)) return false;
    }
    return true;
  }
  // Posted, not sent, so several requests can wait in the queue before Pump handles the first.
  void Request(win::WPARAM flags) { win::PostMessage(window_, WM_RENDER_REQUEST, flags, 0); }
  int Frames() { return std::stoi(Global("frames")); }

  Lumvik::MessageLoop loop_;
};

// A hidden shell ignores a request without flags, renders one frame for the once flag and goes on
// until the movie is idle for the always flag, which wins when both are set.
TEST_F(RenderLoopTest, RequestFlagsDecideHowManyFramesAHiddenShellRenders) {
  struct Case {
    win::WPARAM flags;
    int frames;
  };
  for (const Case c : {Case{0, 0}, Case{Lumvik::kRenderOnceFlag, 1}, Case{Lumvik::kRenderAlwaysFlag, 5},
                       Case{Lumvik::kRenderOnceFlag | Lumvik::kRenderAlwaysFlag, 5}}) {
    // The script's counter runs on between cases, and a count left at 5 would make the movie idle
    // at once.
    SetGlobal("frames", 0);
    Request(c.flags);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(Frames(), c.frames) << "flags " << c.flags;
  }
}

TEST_F(RenderLoopTest, AShellOnViewRendersUntilTheMovieIsIdle) {
  shell::testing::SetVisibilityFlag(1);
  Request(0);
  EXPECT_TRUE(Pump());
  EXPECT_EQ(Frames(), 5);
  // Hidden again, so that TopMost is the one remaining reason to render.
  shell::testing::SetVisibilityFlag(0);
  app().SetTopMost(true);
  SetGlobal("frames", 0);
  Request(0);
  EXPECT_TRUE(Pump());
  EXPECT_EQ(Frames(), 5) << "TopMost renders while hidden";
}

// The frame count alone would not prove merging: a burst of one frame followed by a second burst
// up to the limit also ends at five. The single reset shows that the later requests joined the
// first burst.
TEST_F(RenderLoopTest, RequestsDuringABurstMergeIntoItsFlags) {
  Request(Lumvik::kRenderOnceFlag);
  Request(Lumvik::kRenderAlwaysFlag);
  Request(0);
  EXPECT_TRUE(Pump());
  EXPECT_EQ(Frames(), 5) << "the second request keeps the burst rendering";
  EXPECT_EQ(Global("resets"), "1") << "one burst, not restarted";
}

// The movie posts one request for its changes until the loop takes it, even
// when a hidden shell then renders nothing.
TEST_F(RenderLoopTest, AMoviesNextChangeAsksAgainOnceTheLoopTookItsRequest) {
  molvo::Movie& movie = *app().GetMovie();
  // Gives the movie the window to which its render requests are posted.
  movie.Initialize(window_);
  // The shell is hidden, so the loop takes this request without rendering. If the movie still
  // believed it to be waiting, the requests below would post nothing.
  movie.RequestRender();
  EXPECT_TRUE(Pump());
  EXPECT_EQ(Frames(), 0) << "hidden";
  shell::testing::SetVisibilityFlag(1);
  movie.RequestRender();
  movie.RequestRender();
  EXPECT_TRUE(Pump());
  EXPECT_EQ(Frames(), 5) << "on view: one burst";
  EXPECT_EQ(Global("resets"), "1");
  shell::testing::SetVisibilityFlag(0);
}

// WM_QUIT is delivered after the posted messages, so the burst has begun when it comes. Handle
// then returns false and the loop keeps the exit code.
TEST_F(RenderLoopTest, QuitDuringABurstEndsTheLoopWithItsCode) {
  Request(Lumvik::kRenderAlwaysFlag);
  win::PostQuitMessage(7);
  EXPECT_FALSE(Pump());
  EXPECT_EQ(loop_.ExitCode(), 7);

  // The first quit has been used up, so RunMessageLoop returns the code of this one.
  win::PostQuitMessage(3);
  EXPECT_EQ(Lumvik::RunMessageLoop(), 3);
}

// The point 10,20 reaches the script as 20,40, and 512 is the number of WM_MOUSEMOVE. With input
// disabled the script's variable keeps its old value.
TEST_F(RenderLoopTest, AMouseMoveDuringABurstReachesTheMovieDoubled) {
  Request(Lumvik::kRenderOnceFlag);
  win::PostMessage(window_, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(10, 20));
  EXPECT_TRUE(Pump());
  EXPECT_EQ(Global("mouse"), "512:20,40");

  app().AllowInputProcessing(false);
  Request(Lumvik::kRenderOnceFlag);
  win::PostMessage(window_, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(1, 1));
  EXPECT_TRUE(Pump());
  EXPECT_EQ(Global("mouse"), "512:20,40") << "disabled input reaches nothing";
}

// UpdateAndRender returns whether the movie wants another frame. The first update is frame 1 of 5,
// so compaction waits; with the limit at 0 the next one is idle and the request is carried out and
// cleared.
TEST_F(RenderLoopTest, TheHeapIsCompactedOnceTheMovieIsIdle) {
  app().RequestCompaction();
  EXPECT_TRUE(Lumvik::UpdateAndRender(app(), true));
  EXPECT_TRUE(app().IsCompactionRequested()) << "still animating";
  SetGlobal("limit", 0);
  EXPECT_FALSE(Lumvik::UpdateAndRender(app(), true));
  EXPECT_FALSE(app().IsCompactionRequested());
  EXPECT_FALSE(Lumvik::UpdateAndRender(app(), false)) << "hidden and not forced";
}

// While the shell is hidden the hook leaves everything as it was. On view it posts one request
// without flags, which is enough for a visible shell, clears keyForwarded and brings the desktop
// window to the front.
TEST_F(RenderLoopTest, AVisibilityChangeAsksForAFrameAndBringsBackTheDesktop) {
  win::testing::StandInWindow desktop(u"DesktopExplorerWindow");
  Lumvik::GetShellState().keyForwarded = true;
  Lumvik::OnVisibilityRender();
  EXPECT_TRUE(Drain().empty()) << "hidden: nothing";
  EXPECT_TRUE(Lumvik::GetShellState().keyForwarded);

  shell::testing::SetVisibilityFlag(1);
  Lumvik::OnVisibilityRender();
  const auto messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, WM_RENDER_REQUEST);
  EXPECT_EQ(messages[0].wParam, 0u);
  EXPECT_FALSE(Lumvik::GetShellState().keyForwarded);
  EXPECT_EQ(win::GetForegroundWindow(), desktop.Handle());
}

// Adds a power notification queue to the render loop set-up. The shell finds it in its shared
// state, so the tests control the pause by pushing transitions into that queue.
class BacklightTest : public RenderLoopTest {
 protected:
  void SetUp() override {
    RenderLoopTest::SetUp();
    power::MSGQUEUEOPTIONS options;
    options.maxMessages = 0;
    options.maxMessageBytes = 16;
    queue_ = power::CreateMsgQueue(nullptr, &options);
    ASSERT_NE(queue_, nullptr);
    ASSERT_NE(power::RequestPowerNotifications(queue_, power::POWER_NOTIFY_ALL), nullptr);
    Lumvik::GetShellState().powerQueue = queue_;
  }

  power::Handle queue_ = nullptr;
};

TEST_F(BacklightTest, AnOffBacklightPausesTheBurstUntilItIsBackOn) {
  // The light is off and a transition is already waiting, so the burst finds a reason to pause
  // before its first frame.
  power::testing::SetBacklight(power::D4);
  power::testing::PushPowerTransition();
  // Pump blocks this thread during the pause, so another thread has to play the hardware. It waits
  // until the loop is blocked reading before each push; otherwise both transitions could be read
  // as one step and the second wait would go untested.
  std::thread light([] {
    power::testing::WaitUntilReaderBlocked(std::chrono::seconds(10));
    power::testing::PushPowerTransition();  // still off: the pause goes on
    power::testing::WaitUntilReaderBlocked(std::chrono::seconds(10));
    power::testing::SetBacklight(power::D1);
    power::testing::PushPowerTransition();
  });
  Request(Lumvik::kRenderOnceFlag);
  EXPECT_TRUE(Pump());
  light.join();

  const auto off = Logged("Backlight is off -- suspending render loop.");
  const auto on = Logged("Backlight is back on -- resuming render loop.");
  // One line each, although a further transition came while the light was still off: that one must
  // neither end the pause nor log it again.
  ASSERT_EQ(off.size(), 1u);
  ASSERT_EQ(on.size(), 1u);
  // Searching backwards from position 0 can match just at the start, so this tests the prefix.
  EXPECT_EQ(off[0].rfind("1|power|[Lumvik][Power][", 0), 0u) << off[0];
  EXPECT_EQ(on[0].rfind("1|power|[Lumvik][Power][", 0), 0u) << on[0];
  EXPECT_EQ(Frames(), 1) << "the burst renders after the pause";
}

// With the light on, a transition is read and logged but does not pause. An empty queue is silent,
// while a read that fails for another reason writes an error line; in each case the answer is
// false.
TEST_F(BacklightTest, ATransitionWithTheBacklightOnDoesNotPause) {
  power::testing::PushPowerTransition();
  EXPECT_FALSE(Lumvik::CheckBacklightPower());
  EXPECT_EQ(Logged("XYZZY").size(), 1u);
  EXPECT_FALSE(Lumvik::CheckBacklightPower()) << "empty queue: a time-out, not an error";
  EXPECT_TRUE(Logged("ReadMsgQueue failing").empty());
  EXPECT_TRUE(Logged("Backlight is off").empty());

  // Closing the queue while the shell state still refers to it makes the read fail with something
  // other than a time-out.
  power::CloseMsgQueue(queue_);
  EXPECT_FALSE(Lumvik::CheckBacklightPower());
  EXPECT_EQ(Logged("3|power|ReadMsgQueue failing with unexpected reason").size(), 1u);
  // The shell state is shared, so the closed handle must not stay in it.
  Lumvik::GetShellState().powerQueue = nullptr;
}

}  // namespace
}  // namespace lumvik_test
