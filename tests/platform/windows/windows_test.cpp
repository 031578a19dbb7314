// Windows, classes, procedures, queues and timers within one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/windows/test_control.h"
#include "platform/windows/windows.h"
#include "tests/support/window_test_support.h"

using namespace win;
using wintest::MakeWindow;
using wintest::Pump;
using wintest::seen;

namespace {

// The recording window procedure writes into one list, `seen`, that all tests share. Pumping has
// to come before clearing, because messages left over from an earlier test are recorded while they
// are handled.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Pump();
    seen.clear();
  }
};

TEST_F(WindowsTest, ClassNamesAreUniqueWithoutRegardToCase) {
  WNDCLASS windowClass;
  windowClass.lpfnWndProc = wintest::RecordingProc;
  windowClass.lpszClassName = u"UniqueClass";
  EXPECT_NE(RegisterClass(&windowClass), 0);
  // Only the case differs from the first name, which is enough to count as the same class.
  windowClass.lpszClassName = u"UNIQUECLASS";
  EXPECT_EQ(RegisterClass(&windowClass), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_EQ(CreateWindow(u"NoSuchClass", u"", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowsTest, CreationSendsCreateBeforeReturningAndHandlesAreEven) {
  int marker = 0;
  wintest::EnsureClass(u"CreateProbe");
  HWND window = CreateWindowEx(4, u"CreateProbe", u"Start", 0, 0, 26, 240, 268, 0, 0, nullptr, &marker);
  ASSERT_NE(window, 0u);
  // Even handles leave the low bit free, so callers may set it as a mark; the calls below with
  // `window | 1` must still find the window.
  EXPECT_EQ(window % 2, 0u);
  // Nothing was pumped, so the message was delivered directly during the call and not through the
  // queue.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_CREATE);
  EXPECT_EQ(seen[0].hwnd, window);
  WCHAR name[32];
  // The result is the length without the terminator: "CreateProbe" has 11 characters.
  EXPECT_EQ(GetClassName(window | 1, name, 32), 11);
  EXPECT_EQ(std::u16string(name), u"CreateProbe");
  EXPECT_EQ(FindWindow(u"createprobe", u"Start"), window);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(window | 1, &rect));
  EXPECT_EQ(rect.top, 26);
  // A rectangle holds edges, not sizes: top 26 plus height 268 gives 294.
  EXPECT_EQ(rect.bottom, 26 + 268);
  EXPECT_TRUE(DestroyWindow(window));
}

// Answering WM_CREATE with -1 vetoes the window; the creating call then returns 0 and the
// half-made window must not be findable.
LRESULT RefuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return message == WM_CREATE ? -1 : DefWindowProc(window, message, wParam, lParam);
}

TEST_F(WindowsTest, RefusedCreationLeavesNoWindow) {
  wintest::EnsureClass(u"Refuser", RefuseCreation);
  EXPECT_EQ(CreateWindow(u"Refuser", u"r", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(FindWindow(u"Refuser", nullptr), 0u);
}

std::vector<UINT> replacementSaw;
// Must be set before Replacement is installed, since Replacement forwards every message to it.
WNDPROC previousProc = nullptr;

// Adds 1 to wParam as a mark before passing the message on. The test sends 10, 20 and 30, so a
// recorded value ending in 1 proves that the message came this way.
LRESULT Replacement(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  replacementSaw.push_back(message);
  return CallWindowProc(previousProc, window, message, wParam + 1, lParam);
}

TEST_F(WindowsTest, ReplacedProcedureSeesEveryMessageFirst) {
  HWND window = MakeWindow(u"Subclassed", u"Start");
  // Drops the messages recorded during creation, so that exactly three are expected later.
  seen.clear();
  previousProc = reinterpret_cast<WNDPROC>(GetWindowLong(window, GWL_WNDPROC));
  EXPECT_EQ(previousProc, wintest::RecordingProc);
  LONG_PTR old = SetWindowLong(window | 1, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Replacement));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(old), wintest::RecordingProc);

  // Three ways in are covered: a posted message that waits in the queue, a send from the owning
  // thread that calls the procedure directly, and a send from another thread.
  PostMessage(window, WM_USER + 1, 10, 0);
  SendMessage(window, WM_USER + 2, 20, 0);
  auto other = std::async(std::launch::async, [&] { return SendMessage(window, WM_USER + 3, 30, 0); });
  MSG msg;
  // A sent message is handled inside Peek/GetMessage, never returned.
  while (seen.size() < 3) {
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  // Only after the loop, because the other thread's send returns once this thread has looked at
  // its queue; waiting for it earlier would block both.
  other.get();

  // The posted message and the one from the other thread may be handled in either order, so only
  // the set of messages is compared.
  std::sort(replacementSaw.begin(), replacementSaw.end());
  ASSERT_EQ(replacementSaw, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
  ASSERT_EQ(seen.size(), 3u);
  for (const MSG& m : seen) EXPECT_EQ(m.wParam % 10, 1u) << "every message went through the replacement";
  // A successful call would return the procedure in place, so 0 means that the null procedure was
  // refused.
  EXPECT_EQ(SetWindowLong(window, GWL_WNDPROC, 0), 0);
  DestroyWindow(window);
}

LRESULT AnswerTwice(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return message == WM_USER ? static_cast<LRESULT>(wParam * 2) : DefWindowProc(window, message, wParam, lParam);
}

TEST_F(WindowsTest, CrossThreadSendWaitsForTheOwnerToAnswer) {
  wintest::EnsureClass(u"Doubler", AnswerTwice);
  HWND window = CreateWindow(u"Doubler", u"", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  // Written by the sending thread and read by this one in the loop below, hence atomic.
  std::atomic<bool> answered{false};
  auto result = std::async(std::launch::async, [&] {
    LRESULT r = SendMessage(window, WM_USER, 21, 0);
    answered = true;
    return r;
  });
  // Nothing answers until this thread looks at its queue.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_FALSE(answered);
  MSG msg;
  while (!answered) PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
  // The procedure doubled wParam: 21 became 42, and the value travelled back to the sending
  // thread.
  EXPECT_EQ(result.get(), 42);
  DestroyWindow(window);
}

TEST_F(WindowsTest, SendWithATimeoutGivesUpOnAnOwnerThatDoesNotAnswer) {
  wintest::EnsureClass(u"Doubler", AnswerTwice);
  HWND window = CreateWindow(u"Doubler", u"", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  // The send has to run on another thread, because a send to a window of the calling thread runs
  // the procedure at once and cannot time out.
  auto ask = [&](UINT milliseconds) {
    return std::async(std::launch::async, [=] {
      DWORD_PTR answer = 0;
      const LRESULT done = SendMessageTimeout(window, WM_USER, 21, 0, SMTO_NORMAL, milliseconds, &answer);
      // The last error belongs to the thread that made the call, so it is read here and handed
      // back with the result.
      return std::make_pair(done, done ? static_cast<DWORD>(answer) : GetLastError());
    });
  };
  // get() blocks this thread, the window's owner, so nothing can answer within the 50 ms.
  EXPECT_EQ(ask(50).get(), std::make_pair(LRESULT{0}, static_cast<DWORD>(ERROR_TIMEOUT)))
      << "this thread does not look at its queue";

  // The limit is so long that only a missing answer could reach it, not a slow machine.
  auto answered = ask(60000);
  MSG msg;
  // Each turn waits 1 ms for the result and then looks at the queue, which is where the other
  // thread's message gets handled.
  while (answered.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
  }
  EXPECT_EQ(answered.get(), std::make_pair(LRESULT{1}, DWORD{42}));
  DestroyWindow(window);
  // A destroyed window fails with its own error, different from a timeout, and a caller may pass
  // no place for the answer.
  EXPECT_EQ(SendMessageTimeout(window, WM_USER, 1, 0, SMTO_NORMAL, 50, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowsTest, SendToAWindowOfAnEndedThreadFailsInsteadOfHanging) {
  HWND window = 0;
  // The window belongs to the thread that created it and is gone with it, so after the join the
  // handle is stale.
  std::thread([&] {
    wintest::EnsureClass(u"Transient");
    window = CreateWindow(u"Transient", u"", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  }).join();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SendMessage(window, WM_USER, 1, 0), 0);
  EXPECT_FALSE(PostMessage(window, WM_USER, 1, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowsTest, PostedMessagesComeInOrderWithFiltersAndQuitLast) {
  HWND window = MakeWindow(u"Queue");
  PostMessage(window, WM_USER + 1, 1, 0);
  PostMessage(window, WM_USER + 2, 2, 0);
  PostQuitMessage(7);
  PostMessage(window, WM_USER + 3, 3, 0);
  MSG msg;
  // The filter reaches past the first message to the second. PM_NOREMOVE leaves it in the queue,
  // so the next call finds it again and takes it out.
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  std::vector<WPARAM> order;
  while (GetMessage(&msg, 0, 0, 0)) order.push_back(msg.wParam);
  // The quit was posted before the third message, yet 3 still comes out first: quitting waits
  // until the posted messages are gone.
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 3}));
  EXPECT_EQ(msg.message, WM_QUIT);
  // GetMessage ended the loop by returning false, but it still filled the message; wParam carries
  // the exit code given to PostQuitMessage.
  EXPECT_EQ(msg.wParam, 7u);
  // The quit is delivered once and does not come back.
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  DestroyWindow(window);
}

TEST_F(WindowsTest, TranslateGivesCharactersForLettersDigitsAndSpace) {
  HWND window = MakeWindow(u"Keys");
  struct Case {
    WPARAM key;
    WPARAM character;  // 0: none
  } cases[] = {{'A', 'a'}, {'Z', 'z'}, {'0', '0'}, {'9', '9'}, {' ', ' '}, {37, 0}, {13, 0}, {0x70, 0}};
  for (const Case& c : cases) {
    MSG down;
    down.hwnd = window;
    down.message = WM_KEYDOWN;
    down.wParam = c.key;
    down.lParam = 5;
    // This marker is queued before the translation. WM_CHAR must come out ahead of it, and for a
    // key without a character the marker comes first, which proves that nothing was added.
    PostMessage(window, WM_USER, 0, 0);
    EXPECT_EQ(TranslateMessage(&down), c.character != 0) << c.key;
    MSG next;
    ASSERT_TRUE(PeekMessage(&next, 0, 0, 0, PM_REMOVE));
    if (c.character) {
      EXPECT_EQ(next.message, WM_CHAR);
      EXPECT_EQ(next.wParam, c.character);
      // The character message takes over lParam from the key message.
      EXPECT_EQ(next.lParam, 5);
      ASSERT_TRUE(PeekMessage(&next, 0, 0, 0, PM_REMOVE));
    }
    EXPECT_EQ(next.message, WM_USER) << c.key;
  }
  DestroyWindow(window);
}

TEST_F(WindowsTest, RegisteredMessagesAreNumberedFromC000ByName) {
  UINT ping = RegisterWindowMessage(u"WMTestPing");
  EXPECT_GE(ping, kFirstRegisteredMessage);
  // Names are matched without regard to case, so both spellings get one number.
  EXPECT_EQ(RegisterWindowMessage(u"wmtestping"), ping);
  UINT other = RegisterWindowMessage(u"WMTestOther");
  EXPECT_NE(other, ping);
  EXPECT_GE(other, kFirstRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage(u""), 0u);
}

TEST_F(WindowsTest, DestroyReachesChildrenAndCloseDestroysByDefault) {
  HWND parent = MakeWindow(u"Parent");
  HWND child = MakeWindow(u"Child", u"", parent);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(FindWindowEx(parent, 0, u"Child", nullptr), child);
  EXPECT_EQ(FindWindow(u"Child", nullptr), 0u) << "children are not top-level";
  // Drops the creation messages of both windows.
  seen.clear();
  SendMessage(parent, WM_CLOSE, 0, 0);
  ASSERT_EQ(seen.size(), 3u);
  // Close reaches the parent first and destroys it by default. The parent then hears WM_DESTROY
  // before its child does.
  EXPECT_EQ(seen[0].message, WM_CLOSE);
  EXPECT_EQ(seen[1].hwnd, parent);
  EXPECT_EQ(seen[1].message, WM_DESTROY);
  EXPECT_EQ(seen[2].hwnd, child);
  EXPECT_EQ(seen[2].message, WM_DESTROY);
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowsTest, ForegroundVisibilityAndStandIns) {
  win::testing::StandInWindow taskBar(u"HHTaskBar");
  HWND shell = MakeWindow(u"ForegroundShell", u"Start");
  // The shell is passed as the parent, which makes the dialog part of its group for the activation
  // checks below.
  win::testing::StandInWindow dialog(u"Dialog", u"", shell);
  EXPECT_FALSE(IsWindowVisible(shell));
  seen.clear();
  // The return value tells whether the window was visible before, so false is right for a first
  // show.
  EXPECT_FALSE(ShowWindow(shell, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(shell));
  EXPECT_EQ(GetForegroundWindow(), shell);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].message, WM_ACTIVATE);
  EXPECT_EQ(LOWORD(seen[0].wParam), WA_ACTIVE);

  EXPECT_TRUE(SetForegroundWindow(dialog.Handle() | 1));
  EXPECT_EQ(GetActiveWindow(), dialog.Handle());
  EXPECT_EQ(GetParent(GetActiveWindow()), shell);
  // The last message the shell got tells it that it lost the activation to the dialog.
  EXPECT_EQ(LOWORD(seen.back().wParam), WA_INACTIVE);

  EXPECT_TRUE(SetForegroundWindow(shell | 1));
  EXPECT_EQ(GetActiveWindow(), dialog.Handle()) << "with the low bit, the shell's own dialog comes along";
  EXPECT_TRUE(SetForegroundWindow(shell));
  EXPECT_EQ(GetActiveWindow(), shell);
  EXPECT_TRUE(SetForegroundWindow(shell | 1));
  // The same call as the first with the low bit now ends at the shell, because the shell and not
  // its dialog was active just before.
  EXPECT_EQ(GetActiveWindow(), shell);

  PostMessage(FindWindow(u"HHTaskBar", nullptr), 1155, 0, 0);
  PostMessage(dialog.Handle(), WM_COMMAND, 1, 0);
  ShowWindow(taskBar.Handle(), SW_HIDE);
  ASSERT_EQ(taskBar.Received(1155).size(), 1u);
  EXPECT_EQ(dialog.Received(WM_COMMAND).at(0).wParam, 1u);
  EXPECT_FALSE(IsWindowVisible(taskBar.Handle()));
  DestroyWindow(shell);
}

TEST_F(WindowsTest, SetWindowPosPlacesMovesSizesAndActivatesAsAsked) {
  win::testing::StandInWindow other(u"Other");
  win::testing::StandInWindow placed(u"Placed");
  MoveWindow(placed.Handle(), 0, 26, 240, 268, false);
  auto topMost = [&] { return (GetWindowLong(placed.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  auto rect = [&] {
    RECT r;
    GetWindowRect(placed.Handle(), &r);
    return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
  };
  // Another window gets the foreground first, so it shows whether a call activates `placed` or
  // not.
  SetForegroundWindow(other.Handle());

  // With both NOSIZE and NOMOVE the numbers 5 to 8 are ignored: only the topmost placement
  // changes.
  EXPECT_TRUE(SetWindowPos(placed.Handle(), HWND_TOPMOST, 5, 6, 7, 8, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE));
  EXPECT_TRUE(topMost());
  EXPECT_EQ(rect(), (std::vector<LONG>{0, 26, 240, 294}));
  EXPECT_EQ(GetForegroundWindow(), other.Handle());

  EXPECT_TRUE(SetWindowPos(placed.Handle(), 0, 5, 6, 7, 8, SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_TRUE(topMost()) << "another insert-after value keeps the placement";
  // The window moved but kept its size: 5 + 240 = 245 and 6 + 268 = 274.
  EXPECT_EQ(rect(), (std::vector<LONG>{5, 6, 245, 274}));

  EXPECT_TRUE(SetWindowPos(placed.Handle(), HWND_NOTOPMOST, 0, 0, 100, 50, SWP_NOMOVE));
  EXPECT_FALSE(topMost());
  // Now the position stays and the size changes: 5 + 100 = 105 and 6 + 50 = 56. Without
  // SWP_NOACTIVATE the call also brings the window to the front.
  EXPECT_EQ(rect(), (std::vector<LONG>{5, 6, 105, 56}));
  EXPECT_EQ(GetForegroundWindow(), placed.Handle());
  EXPECT_FALSE(SetWindowPos(0x7FFE, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
}

TEST_F(WindowsTest, ShownWindowGetsPaintOnceTheQueueIsEmpty) {
  HWND window = MakeWindow(u"Painted");
  PostMessage(window, WM_USER, 0, 0);
  ShowWindow(window, SW_SHOW);
  // Drops what showing the window sent directly; the posted message and the pending paint are
  // still to come.
  seen.clear();
  Pump();
  std::vector<UINT> order;
  for (const MSG& m : seen) order.push_back(m.message);
  // The paint comes after the posted message, and only once: a window left invalid would be asked
  // to paint again.
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT})) << "DefWindowProc validated the window";
  DestroyWindow(window);
}

TEST_F(WindowsTest, SystemMetricsOfTheDevice) {
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 26);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 26);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  win::testing::SetSystemMetric(SM_CXSCREEN, 320);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  // The override holds beyond this call, so it is reset to keep 320 out of the later tests.
  win::testing::ResetSystemMetrics();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
}

// --- timers ---------------------------------------------------------------

std::vector<UINT_PTR> ticks;

// Runs when the loop dispatches a WM_TIMER for a timer without a window, and records which timer
// it was.
void CountTick(HWND, UINT message, UINT_PTR id, DWORD) {
  EXPECT_EQ(message, WM_TIMER);
  ticks.push_back(id);
}

class TimerTest : public WindowsTest {
 protected:
  void SetUp() override {
    // The base pumps the queue, which may run a timer left by an earlier test, so the ticks are
    // cleared after it.
    WindowsTest::SetUp();
    ticks.clear();
  }
  // Time stands still in these tests until one of them advances this clock.
  sysclock::ManualClock clock;
};

TEST_F(TimerTest, FiresEachPeriodOnlyThroughTheLoop) {
  // Without a window the id passed in does not count; the returned one must be kept to stop the
  // timer.
  UINT_PTR id = SetTimer(0, 0, 500, CountTick);
  ASSERT_NE(id, 0u);
  // One millisecond short of the period, to pin down the exact moment.
  clock.Advance(std::chrono::milliseconds(499));
  Pump();
  EXPECT_TRUE(ticks.empty());
  clock.Advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(ticks.empty()) << "nothing fires without the loop";
  Pump();
  EXPECT_EQ(ticks, std::vector<UINT_PTR>{id});
  clock.Advance(std::chrono::milliseconds(500));
  Pump();
  EXPECT_EQ(ticks.size(), 2u);
  EXPECT_TRUE(KillTimer(0, id));
  clock.Advance(std::chrono::milliseconds(5000));
  Pump();
  EXPECT_EQ(ticks.size(), 2u);
  // The timer is already gone, so stopping it a second time reports failure.
  EXPECT_FALSE(KillTimer(0, id));
}

// A thread-local object made before the thread's queue is destroyed after it,
// as a program's statics are after its main thread's queue.
struct StopsItsTimerLast {
  UINT_PTR id = 0;
  // KillTimer has to fail here, as the thread's timers went with its queue; `stopped` records that
  // failure.
  ~StopsItsTimerLast() { stopped = !KillTimer(0, id); }
  // Static, because it is read after the thread and its object are gone, and atomic, because two
  // threads touch it.
  static inline std::atomic<bool> stopped{false};
};

TEST_F(TimerTest, ATimerStoppedAfterItsThreadsQueueEndedIsGoneQuietly) {
  std::thread([] {
    thread_local StopsItsTimerLast last;
    // This comes after `last` is made: thread-local objects are destroyed in reverse order, so the
    // queue started by SetTimer goes first.
    last.id = SetTimer(0, 0, 500, CountTick);
  }).join();
  EXPECT_TRUE(StopsItsTimerLast::stopped) << "the ended queue holds no timer";
}

TEST_F(TimerTest, MissedTicksDoNotStackAndShortPeriodsAreRaised) {
  UINT_PTR slow = SetTimer(0, 0, 100, CountTick);
  UINT_PTR zero = SetTimer(0, 0, 0, CountTick);
  EXPECT_NE(slow, zero);
  clock.Advance(std::chrono::milliseconds(9));
  Pump();
  EXPECT_TRUE(ticks.empty()) << "a 0 ms timer waits the 10 ms minimum";
  clock.Advance(std::chrono::milliseconds(1000));
  Pump();
  // 1009 ms have passed, enough for 10 periods of the slow timer and 100 of the 10 ms one, but
  // each is due only once per look at the clock.
  EXPECT_EQ(ticks.size(), 2u) << "one tick each, however long the loop was away";
  KillTimer(0, slow);
  KillTimer(0, zero);
}

TEST_F(TimerTest, WindowTimersGoToTheProcedureAndDieWithTheWindow) {
  HWND window = MakeWindow(u"TimerOwner");
  // With a window the caller's own id is kept, and without a callback the tick goes to the window
  // procedure with that id in wParam.
  EXPECT_EQ(SetTimer(window, 42, 50, nullptr), 42u);
  clock.Advance(std::chrono::milliseconds(50));
  seen.clear();
  Pump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_TIMER);
  EXPECT_EQ(seen[0].wParam, 42u);
  DestroyWindow(window);
  // Destroying the window removed its timer, so there is nothing left to stop.
  EXPECT_FALSE(KillTimer(window, 42));
}

TEST_F(TimerTest, BlockedLoopWakesWhenTheClockMoves) {
  UINT_PTR id = SetTimer(0, 0, 1000, CountTick);
  auto mover = std::async(std::launch::async, [&] {
    // A short real pause, so that the main thread is normally already blocked in GetMessage. If it
    // is not, the timer is simply due when it gets there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock.Advance(std::chrono::milliseconds(1000));
    // The blocked loop waits in real time, so after the manual clock moves the queues are woken to
    // look at it again.
    win::testing::WakeAllQueues();
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  // GetMessage only hands over the timer message; the callback runs here.
  DispatchMessage(&msg);
  EXPECT_EQ(ticks, std::vector<UINT_PTR>{id});
  KillTimer(0, id);
}

// --- single instance ---------------------------------------------------------

TEST(NamedMutexTest, SecondCreationReportsAlreadyExists) {
  HANDLE first = CreateMutex(nullptr, false, u"LumvikSingle");
  ASSERT_NE(first, nullptr);
  // The last error is read straight after each creation, before another call can change it.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutex(nullptr, false, u"LumvikSingle");
  // An existing name still gives a valid handle; only the last error tells the second caller that
  // it is not the first.
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(second);
  CloseHandle(first);
  // The name lasts as long as a handle to it is open. Both are closed by now, so this creation
  // counts as the first again.
  HANDLE again = CreateMutex(nullptr, false, u"LumvikSingle");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
}

}  // namespace
