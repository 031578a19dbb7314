// calvane::timer on the UI thread's timers, driven by a frozen clock.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "foundation/script/lua_object.h"
#include "foundation/timer/timer.h"
#include "platform/clock/clock.h"
#include "platform/lua/state.h"
#include "tests/support/window_test_support.h"

using calvane::timer;

namespace {

class TimerFixture : public ::testing::Test {
 protected:
  // Messages left on this thread by an earlier test are drained before any timer of this one
  // exists.
  void SetUp() override { wintest::Pump(); }
  // Moves the clock and runs the loop once.
  void Elapse(int milliseconds) {
    clock.Advance(std::chrono::milliseconds(milliseconds));
    wintest::Pump();
  }
  sysclock::ManualClock clock;
};

// Keeps the number of firings and the timer passed with the latest one, so a test can check both
// how often and by whom it was called.
struct Counter {
  int firings = 0;
  timer* last = nullptr;
  void OnElapsed(timer* t, LuaObject) {
    ++firings;
    last = t;
  }
};

// The period is interval * 1000 / 65536, rounded down: 6554 gives 100.006, so 100, and 1 gives
// 0.015, so 0. Negative intervals give 0 as well.
TEST(TimerPeriodTest, IntervalIsRaw16Point16Seconds) {
  struct Case {
    std::int32_t interval;
    std::uint32_t milliseconds;
  } cases[] = {{32768, 500}, {65536, 1000}, {1, 0}, {0, 0}, {-65536, 0}, {6554, 100}, {98304, 1500}};
  for (const Case& c : cases) EXPECT_EQ(timer::PeriodOf(c.interval), c.milliseconds) << c.interval;
}

TEST_F(TimerFixture, HalfSecondTimerFiresEveryFiveHundredMilliseconds) {
  Counter counter;
  // The timer runs from construction; no Start is needed before the first firing.
  timer half(32768);
  half.ConnectMember(&counter, &Counter::OnElapsed);
  EXPECT_EQ(half.GetInterval(), 32768);
  Elapse(499);
  EXPECT_EQ(counter.firings, 0);
  Elapse(1);
  EXPECT_EQ(counter.firings, 1);
  EXPECT_EQ(counter.last, &half);
  Elapse(500);
  Elapse(500);
  EXPECT_EQ(counter.firings, 3);
  half.Stop();
  Elapse(2000);
  EXPECT_EQ(counter.firings, 3);
}

TEST_F(TimerFixture, SetIntervalRestartsOnlyARunningTimer) {
  Counter counter;
  timer t(65536);
  t.ConnectMember(&counter, &Counter::OnElapsed);
  Elapse(600);
  // 600 of the first 1000 ms have passed. The next check comes at 1099 ms in all, so a count of 0
  // also shows that the old schedule was dropped.
  t.SetInterval(32768);  // restarts now: the next firing is 500 ms away
  Elapse(499);
  EXPECT_EQ(counter.firings, 0);
  Elapse(1);
  EXPECT_EQ(counter.firings, 1);

  t.Stop();
  // A stopped timer keeps the new interval for its next Start, which then fires after 100 ms.
  t.SetInterval(6554);
  EXPECT_FALSE(t.IsRunning());
  Elapse(1000);
  EXPECT_EQ(counter.firings, 1);
  t.Start();
  Elapse(100);
  EXPECT_EQ(counter.firings, 2);
}

TEST_F(TimerFixture, StartAndStopAreIdempotentAndRestartGivesANewTimer) {
  Counter counter;
  timer t(32768);
  t.ConnectMember(&counter, &Counter::OnElapsed);
  Elapse(300);
  t.Start();  // changes nothing: still due 200 ms from now
  Elapse(200);
  EXPECT_EQ(counter.firings, 1);
  t.Stop();
  t.Stop();
  t.Start();
  Elapse(500);
  EXPECT_EQ(counter.firings, 2);
}

// Both intervals convert to a period of 0, yet the timers fire no sooner than 10 ms after they
// start. Pumping again with no time passed gives no further firing.
TEST_F(TimerFixture, NegativeAndZeroIntervalsCannotSpin) {
  Counter counter;
  timer negative(-5);
  timer zero(0);
  negative.ConnectMember(&counter, &Counter::OnElapsed);
  zero.ConnectMember(&counter, &Counter::OnElapsed);
  Elapse(9);
  EXPECT_EQ(counter.firings, 0);
  Elapse(1);
  EXPECT_EQ(counter.firings, 2) << "each fires once per 10 ms";
  Elapse(0);
  EXPECT_EQ(counter.firings, 2);
}

struct SelfStopper {
  int calls = 0;
  void StopIt(timer* t, LuaObject) {
    ++calls;
    t->Stop();
  }
};

// Handlers run in the order they were connected. The second one is still called in the firing that
// the first one stopped, and the next 100 ms bring neither.
TEST_F(TimerFixture, HandlerStoppingItsTimerEndsRepetitionButNotTheFiring) {
  SelfStopper stopper;
  Counter after;
  timer t(6554);
  t.ConnectMember(&stopper, &SelfStopper::StopIt);
  t.ConnectMember(&after, &Counter::OnElapsed);
  Elapse(100);
  Elapse(100);
  EXPECT_EQ(stopper.calls, 1);
  EXPECT_EQ(after.firings, 1);
}

// Global so that a plain function handler can destroy the timer that is calling it.
std::unique_ptr<timer> owned;
int destroyedFirings = 0;

void DestroyOwnTimer(timer*, LuaObject) {
  ++destroyedFirings;
  owned.reset();
}

TEST_F(TimerFixture, HandlerDestroyingItsTimerIsSafe) {
  Counter after;
  owned = std::make_unique<timer>(6554);
  owned->ConnectFunction(DestroyOwnTimer);
  owned->ConnectMember(&after, &Counter::OnElapsed);
  Elapse(100);
  EXPECT_EQ(destroyedFirings, 1);
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(after.firings, 0) << "the walk stops once the timer is gone";
  Elapse(500);
  EXPECT_EQ(destroyedFirings, 1);
}

TEST_F(TimerFixture, TickAlreadyTakenForAStoppedTimerIsIgnored) {
  Counter counter;
  auto t = std::make_unique<timer>(6554);
  t->ConnectMember(&counter, &Counter::OnElapsed);
  // The clock is moved directly because Elapse would also pump and deliver the tick. The message
  // is taken off the queue first, the timer destroyed next, and only then is the tick dispatched.
  clock.Advance(std::chrono::milliseconds(100));
  win::MSG tick;
  ASSERT_TRUE(win::PeekMessage(&tick, 0, win::WM_TIMER, win::WM_TIMER, win::PM_REMOVE));
  t.reset();
  win::DispatchMessage(&tick);
  EXPECT_EQ(counter.firings, 0);
}

// Lua handlers get the timer and the context value.
class LuaTimerTest : public TimerFixture {
 protected:
  void SetUp() override {
    TimerFixture::SetUp();
    L = CreateLuaState();
  }
  // The Lua values held by a test body are already released here, so none outlives the state.
  void TearDown() override { CloseLuaState(L); }
  // The chunk must return exactly one value. It is popped once the LuaObject has been made from
  // it, which leaves the stack as it was; after an error, the message is the value on top.
  LuaObject Eval(const char* chunk) {
    EXPECT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
    LuaObject value = LuaObject::FromStack(L, -1);
    lua_pop(L, 1);
    return value;
  }
  lua_State* L = nullptr;
};

TEST_F(LuaTimerTest, ContextReachesEveryFiringAndCanBeReplaced) {
  LuaObject handler = Eval("seen = {} return function(t, context) seen[#seen + 1] = context.name end");
  {
    timer t(32768, Eval("return {name = 'first'}"));
    ASSERT_TRUE(t.Connect(handler));
    Elapse(500);
    Elapse(500);
    // Replacing the context does not restart the timer: the third firing still comes 500 ms after
    // the second, now with the new value.
    t.SetContext(Eval("return {name = 'second'}"));
    Elapse(500);
  }
  LuaObject seen = Eval("return table.concat(seen, ',')");
  seen.Push();
  EXPECT_STREQ(lua_tostring(L, -1), "first,first,second");
  // The string pointer is good only while its value is on the stack, so the pop follows the
  // comparison.
  lua_pop(L, 1);
}

}  // namespace
