// The shell window's procedure: the guarded close and the quit rule, the
// ping, keys, hot keys and the mouse, activation and setting changes, the
// Home key, command lines from WM_COPYDATA and the test command line, and
// the SIM check.
#include "app/window/main_window.h"

#include <chrono>
#include <thread>

#include "app/window/shell_messages.h"
#include "app/window/test_command_line.h"
#include "foundation/shell/shell_close_guard.h"
#include "platform/cellcore/test_control.h"
#include "platform/display/test_control.h"
#include "platform/process/test_control.h"
#include "platform/registry/registry.h"
#include "platform/windows/test_control.h"
#include "tests/support/shell_window_fixture.h"

namespace lumvik_test {
namespace {

using Lumvik::ShellCloseGuard;

class MainWindowTest : public ShellWindowTest {};

// Both parameters must match, each in its place: a pair with one right value or with the two
// swapped leaves the window open. A guarded close destroys it, posts WM_QUIT and shows the task
// bar again.
TEST_F(MainWindowTest, CloseIsObeyedOnlyWithTheGuardPair) {
  win::testing::StandInWindow taskBar(u"HHTaskBar");
  // Hidden first, so that finding it visible at the end proves that the close brought it back.
  win::ShowWindow(taskBar.Handle(), win::SW_HIDE);
  for (auto [wParam, lParam] : {std::pair<win::WPARAM, win::LPARAM>{0, 0},
                                {ShellCloseGuard::kWParam, 0},
                                {0, ShellCloseGuard::kLParam},
                                {ShellCloseGuard::kLParam, ShellCloseGuard::kWParam}}) {
    EXPECT_EQ(win::SendMessage(window_, win::WM_CLOSE, wParam, lParam), 0);
    EXPECT_TRUE(win::IsWindow(window_)) << wParam << "," << lParam;
  }
  EXPECT_FALSE(HasQuit(Drain()));

  win::SendMessage(window_, win::WM_CLOSE, ShellCloseGuard::kWParam, ShellCloseGuard::kLParam);
  EXPECT_FALSE(win::IsWindow(window_));
  EXPECT_TRUE(HasQuit(Drain()));
  EXPECT_TRUE(win::IsWindowVisible(taskBar.Handle())) << "the task bar comes back";
}

// RequestQuit by itself posts nothing; the window procedure turns it into WM_QUIT when a later
// message comes through. WM_NULL is enough for that although it asks for nothing.
TEST_F(MainWindowTest, OnceQuitIsRequestedAnyMessageButAnIgnoredCloseOrThePingEndsTheLoop) {
  app().RequestQuit();
  win::SendMessage(window_, win::WM_CLOSE, 0, 0);
  win::SendMessage(window_, Lumvik::GetShellState().pingMessage, 0, 5);
  EXPECT_FALSE(HasQuit(Drain()));
  win::SendMessage(window_, win::WM_NULL, 0, 0);
  EXPECT_TRUE(HasQuit(Drain()));
}

// The reply is the low 32 bits of lParam combined with kShellPingReply by exclusive or, so the
// sender can compute the expected answer. The wParam plays no part.
TEST_F(MainWindowTest, PingAnswersLParamWithTheReplyConstant) {
  const win::UINT ping = Lumvik::GetShellState().pingMessage;
  // Zero is the number of WM_NULL, so the sends below would then test an ordinary message and not
  // the ping.
  ASSERT_NE(ping, 0u);
  for (win::LPARAM lParam : {0, 1, 0x12345678}) {
    const auto expected = static_cast<win::LRESULT>(static_cast<std::uint32_t>(lParam) ^ Lumvik::kShellPingReply);
    EXPECT_EQ(win::SendMessage(window_, ping, 0, lParam), expected);
    EXPECT_EQ(win::SendMessage(window_, ping, 7, lParam), expected) << "the same lParam, the same reply";
  }
}

// The movie records every key and consumes all but 'B'.
constexpr const char* kKeyMovie = R"(keys = ""
function OnKeyEvent(kind, code, flag)
  keys = keys .. kind .. ":" .. code .. " "
  return code ~= 66
end)";

// Characters arrive through WM_CHAR as a down and an up in one go, navigation keys through
// WM_KEYDOWN and WM_KEYUP. Repeats are dropped in both cases.
TEST_F(MainWindowTest, KeysReachTheMovieByTheirRules) {
  UseMovie(kKeyMovie);
  // Bit 30 of lParam says that the key was already down before this message.
  constexpr win::LPARAM kRepeat = win::LPARAM{1} << 30;
  struct Case {
    win::UINT message;
    win::WPARAM key;
    win::LPARAM lParam;
    std::string seen;
    win::LRESULT result;
  };
  // '(' is 40 and '&' is 38, the codes of the down and up arrows, so passing them on as characters
  // would move the selection. WM_KEYUP carries bit 30 as a matter of course, so the repeat rule
  // must not apply to it.
  const Case cases[] = {
      {win::WM_CHAR, '(', 0, "", 0},            // its code is the down arrow's
      {win::WM_CHAR, '&', 0, "", 0},            // and the up arrow's
      {win::WM_CHAR, 'a', 0, "1:65 2:65 ", 0},  // upper case, down and up
      {win::WM_CHAR, 'a', kRepeat, "", 0},
      {win::WM_KEYDOWN, 40, 0, "1:40 ", 0},
      {win::WM_KEYDOWN, 40, kRepeat, "", 0},  // a held key repeats
      {win::WM_KEYUP, 40, kRepeat, "2:40 ", 0},
      {win::WM_KEYDOWN, 'Q', 0, "", 0},  // not a navigation key
  };
  for (const Case& c : cases) {
    lua_State* L = app().GetMovie()->GetLuaState();
    // Emptied for each case, so "seen" holds just what this message caused.
    lua_pushstring(L, "");
    lua_setglobal(L, "keys");
    EXPECT_EQ(win::SendMessage(window_, c.message, c.key, c.lParam), c.result);
    EXPECT_EQ(Global("keys"), c.seen) << c.message << " " << c.key;
  }
}

// The movie sees 'b' as 66 and refuses it, so the upper-case character goes on to the desktop
// window and keyForwarded is set.
TEST_F(MainWindowTest, UnconsumedCharactersGoToTheDesktopAndDisabledInputReachesNothing) {
  UseMovie(kKeyMovie);
  win::testing::StandInWindow desktop(u"DesktopExplorerWindow");
  win::SendMessage(window_, win::WM_CHAR, 'b', 0);
  EXPECT_EQ(Global("keys"), "1:66 2:66 ");
  ASSERT_EQ(desktop.Received(win::WM_CHAR).size(), 1u);
  EXPECT_EQ(desktop.Received(win::WM_CHAR)[0].wParam, static_cast<win::WPARAM>('B'));
  EXPECT_TRUE(Lumvik::GetShellState().keyForwarded);

  // With input disabled the movie is passed over. 'c' goes to the desktop at once, which makes the
  // second WM_CHAR, while the return key goes nowhere.
  app().AllowInputProcessing(false);
  win::SendMessage(window_, win::WM_CHAR, 'c', 0);
  win::SendMessage(window_, win::WM_KEYDOWN, 13, 0);
  EXPECT_EQ(Global("keys"), "1:66 2:66 ");
  EXPECT_EQ(desktop.Received(win::WM_CHAR).size(), 2u) << "'C' forwarded, return is not a desktop key";
}

// The high word of lParam holds the key and the low word its modifiers, where 0x1000 marks a
// release. Key 114 reaches the script as 226, first down and then up.
TEST_F(MainWindowTest, HotKeysReachTheMovieAsDownOrUpWhileInputIsEnabled) {
  UseMovie(kKeyMovie);
  constexpr win::WORD kUp = 0x1000;
  win::SendMessage(window_, win::WM_HOTKEY, 0, win::MAKELPARAM(0, 114));
  win::SendMessage(window_, win::WM_HOTKEY, 0, win::MAKELPARAM(kUp, 114));
  EXPECT_EQ(Global("keys"), "1:226 2:226 ") << "the talk key, as the movie knows it";
  app().AllowInputProcessing(false);
  win::SendMessage(window_, win::WM_HOTKEY, 0, win::MAKELPARAM(0, 115));
  EXPECT_EQ(Global("keys"), "1:226 2:226 ");
}

// The movie records every mouse event and consumes it.
constexpr const char* kMouseMovie = R"(mouse = ""
function OnMouseEvent(message, x, y)
  mouse = mouse .. message .. ":" .. x .. "," .. y .. " "
  return true
end)";

// Setting the flag claims the flick, and the window procedure then keeps the button-up from the
// movie.
void TakeTheFlick(Lumvik::Services::Vintrel::Vintrel::HandledFlag handled) { handled.set(true); }

// 513, 512 and 514 are the button-down, move and button-up messages. The flick detector sees the
// button-up first, and the movie gets it if no handler claims a flick.
TEST_F(MainWindowTest, MouseMessagesPassTheFlickDetectorBeforeTheMovie) {
  UseMovie(kMouseMovie);
  app().GetFlickDetector().OnLeft.ConnectFunction(&TakeTheFlick);
  // The cast to WORD turns -5 into 0xFFFB; the procedure has to extend the sign again, or the
  // script would see 65531.
  auto at = [](int x, int y) { return win::MAKELPARAM(static_cast<win::WORD>(x), static_cast<win::WORD>(y)); };
  win::SendMessage(window_, win::WM_LBUTTONDOWN, 0, at(10, 20));
  win::SendMessage(window_, win::WM_MOUSEMOVE, 0, at(-5, -7));   // signed coordinates
  // From x 10 to x 150 the stroke is long enough for a flick, so no 514 shows up in the script's
  // record.
  win::SendMessage(window_, win::WM_LBUTTONUP, 0, at(150, 20));  // a flick the handler takes
  EXPECT_EQ(Global("mouse"), "513:10,20 512:-5,-7 ");

  win::SendMessage(window_, win::WM_LBUTTONDOWN, 0, at(10, 20));
  // Two pixels each way are too few for a flick, so the movie gets the release as an ordinary one.
  win::SendMessage(window_, win::WM_LBUTTONUP, 0, at(12, 22));  // no flick: the movie gets it
  EXPECT_EQ(Global("mouse"), "513:10,20 512:-5,-7 513:10,20 514:12,22 ");

  app().AllowInputProcessing(false);
  win::SendMessage(window_, win::WM_LBUTTONDBLCLK, 0, at(1, 1));
  EXPECT_EQ(Global("mouse"), "513:10,20 512:-5,-7 513:10,20 514:12,22 ");
}

// ConnectFunction takes a plain function with no object to count in, so the counter lives at file
// scope and the test resets it.
int orientationChanges = 0;
void CountOrientationChange() { ++orientationChanges; }

// An activated shell posts WM_RESTORE_FOREGROUND first, sets the orientation to 0 and notifies the
// task bar. A deactivated or minimized one does none of this and merely becomes inactive and
// invisible.
TEST_F(MainWindowTest, ActivationTurnsTheScreenUprightAndCallsTheTaskBar) {
  win::testing::StandInWindow taskBar(u"HHTaskBar");
  display::testing::TestControl display;
  struct Case {
    win::WPARAM wParam;
    bool active;
  };
  // The high word of wParam is non-zero for a minimized window, so WA_ACTIVE together with it must
  // count as not active.
  constexpr win::WPARAM kMinimized = win::WPARAM{1} << 16;
  const Case cases[] = {{win::WA_ACTIVE, true}, {win::WA_ACTIVE | kMinimized, false}, {win::WA_INACTIVE, false}};
  for (const Case& c : cases) {
    // Leftovers of the previous case would otherwise pass for this one's first posted message.
    Drain();
    taskBar.Clear();
    // The display control keeps all changes, so each case compares with the count taken before it.
    const std::size_t changesBefore = display.Changes().size();
    EXPECT_EQ(win::SendMessage(window_, win::WM_ACTIVATE, c.wParam, 0), 0);
    EXPECT_EQ(Lumvik::GetShellState().windowActive, c.active) << c.wParam;
    EXPECT_EQ(app().IsVisible(), c.active) << c.wParam;
    const auto posted = Drain();
    const bool restores = !posted.empty() && posted[0].message == Lumvik::WM_RESTORE_FOREGROUND;
    EXPECT_EQ(restores, c.active) << c.wParam;
    EXPECT_EQ(taskBar.Received(Lumvik::kTaskBarShellActive).size(), c.active ? 1u : 0u) << c.wParam;
    ASSERT_EQ(display.Changes().size(), changesBefore + (c.active ? 1 : 0)) << c.wParam;
    if (c.active) {
      EXPECT_EQ(display.Changes().back().orientation, 0u);
    }
  }
}

// Two conditions have to hold: the setting must be 0x3002, not its neighbour 0x3001, and the store
// must hold "true" under EnableLandscape.
TEST_F(MainWindowTest, TheRotationSettingChangeTellsScriptsOnlyWithLandscapeEnabled) {
  orientationChanges = 0;
  app().OnOrientationChanged.ConnectFunction(&CountOrientationChange);
  win::SendMessage(window_, win::WM_SETTINGCHANGE, 0x3002, 0);
  EXPECT_EQ(orientationChanges, 0);
  app().GetStore()->SetStringValue(Lumvik::Services::Lifetime_Permanent, u"EnableLandscape", u"true");
  win::SendMessage(window_, win::WM_SETTINGCHANGE, 0x3001, 0);
  EXPECT_EQ(orientationChanges, 0);
  win::SendMessage(window_, win::WM_SETTINGCHANGE, 0x3002, 0);
  EXPECT_EQ(orientationChanges, 1);
}

// Starting from the foreground window, the shell follows the owners up to itself. The menu is
// closed with WM_CLOSE, while the dialog gets a WM_COMMAND with 1, the identifier of its OK
// button.
TEST_F(MainWindowTest, TheHomeKeyClosesTheShellsOwnWindowsAndGoesHome) {
  win::testing::StandInWindow dialog(u"Dialog", u"", window_);
  win::testing::StandInWindow menu(u"Menu", u"", dialog.Handle());
  // It has the class of the shell's dialog but no owner, so it shows that ownership decides and
  // not the class.
  win::testing::StandInWindow elsewhere(u"Dialog");
  win::SetForegroundWindow(menu.Handle());
  Drain();
  EXPECT_EQ(win::SendMessage(window_, Lumvik::WM_HOME_KEY, 0, 0), 0);
  ASSERT_EQ(dialog.Received(win::WM_COMMAND).size(), 1u);
  EXPECT_EQ(dialog.Received(win::WM_COMMAND)[0].wParam, 1u);
  EXPECT_TRUE(dialog.Received(win::WM_CLOSE).empty());
  EXPECT_EQ(menu.Received(win::WM_CLOSE).size(), 1u) << "not a dialog: closed";
  EXPECT_TRUE(elsewhere.Received(win::WM_COMMAND).empty());
  const auto posted = Drain();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted[0].message, Lumvik::WM_RESTORE_FOREGROUND);

  dialog.Clear();
  // With a foreign window in front nothing is closed, not even the shell's own dialog behind it.
  win::SetForegroundWindow(elsewhere.Handle());
  win::SendMessage(window_, Lumvik::WM_HOME_KEY, 0, 0);
  EXPECT_TRUE(elsewhere.Received(win::WM_COMMAND).empty()) << "a window that is not the shell's is left alone";
  EXPECT_TRUE(elsewhere.Received(win::WM_CLOSE).empty());
  EXPECT_TRUE(dialog.Received(win::WM_COMMAND).empty());
}

// The byte count is separate from the length of the line, so a test can cut the text short.
// SendMessage returns after the window has handled the data, so the local structure and the
// caller's text live long enough.
win::LRESULT SendCommandLine(win::HWND window, std::u16string_view line, win::DWORD byteCount) {
  win::COPYDATASTRUCT data;
  data.dwData = 1;
  data.cbData = byteCount;
  data.lpData = line.data();
  return win::SendMessage(window, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&data));
}

// A copied line ends at its byte count or at a NUL, whichever comes first. Each character takes
// two bytes, hence the doubled sizes.
TEST_F(MainWindowTest, ACopiedCommandLineRunsWithinItsByteCount) {
  const std::u16string_view line = u"--uimode fullscreen";
  EXPECT_EQ(SendCommandLine(window_, line, line.size() * 2), 0);
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_FullScreen);

  app().SetUIMode(Lumvik::UIMode_Normal);
  EXPECT_EQ(win::SendMessage(window_, win::WM_COPYDATA, 0, 0), 0) << "no data: ignored";
  const std::u16string_view cut = u"--uimode noframeworkui --close";
  // "--uimode noframeworkui" has 22 characters. The 45 bytes hold these and half of the next one,
  // which must be dropped and not rounded up.
  SendCommandLine(window_, cut, 22 * 2 + 1);  // the odd byte and "--close" lie outside
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_NoFrameworkUI);
  EXPECT_FALSE(app().IsQuitRequested());

  // Joining strings keeps the NUL inside the text, where a single literal given as a pointer would
  // end at it.
  const std::u16string stopped = std::u16string(u"--close") + u'\0' + u"--uimode fullscreen";
  SendCommandLine(window_, stopped, 0);
  EXPECT_FALSE(app().IsQuitRequested()) << "an empty line does nothing";
  // Skipping the 7 characters of "--close" takes 14 bytes off the count. The rest begins with the
  // NUL, so the fullscreen option behind it is not reached and the earlier mode stays.
  SendCommandLine(window_, std::u16string_view(stopped).substr(7), stopped.size() * 2 - 14);
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_NoFrameworkUI) << "reading stops at a NUL";
}

void WriteTestCommandLine(const char16_t* line) {
  ASSERT_EQ(winreg::RegistrySetString(winreg::HKEY_CURRENT_USER, Lumvik::kTestCommandLineKey,
                                      Lumvik::kTestCommandLineValue, line),
            winreg::S_OK);
}

// The window remembers the last text it ran and runs a line just when it differs. An empty value
// neither runs nor replaces the remembered text, so the same line after it still counts as known.
TEST_F(MainWindowTest, TheTestCommandLineRunsOncePerChange) {
  // Sends the notice directly, so the timing of the registry watch plays no part here.
  auto changed = [&] { win::SendMessage(window_, Lumvik::WM_TEST_COMMAND_LINE_CHANGED, 0, 0); };
  changed();  // nothing written yet
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_Normal);

  WriteTestCommandLine(u"--uimode fullscreen");
  changed();
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_FullScreen);
  // Put back to normal so that a second run of the same line would show.
  app().SetUIMode(Lumvik::UIMode_Normal);
  changed();
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_Normal) << "the same text does not run again";

  WriteTestCommandLine(u"");
  changed();
  WriteTestCommandLine(u"--uimode fullscreen");
  changed();
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_Normal) << "an empty value in between changes nothing";

  WriteTestCommandLine(u"--uimode noframeworkui");
  changed();
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_NoFrameworkUI);
  // The line in between has replaced the remembered text, so this one is a change again and runs.
  WriteTestCommandLine(u"--uimode fullscreen");
  changed();
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_FullScreen);
}

// Covers the path that the test above skips: a write to the registry makes the watch post its
// message to the window, and handling that message runs the line.
TEST_F(MainWindowTest, TheRegistryWatchPostsTheChangeToTheWindow) {
  Lumvik::TestCommandLineWatch watch(window_);
  ASSERT_TRUE(watch.IsWatching());
  WriteTestCommandLine(u"--uimode fullscreen");
  bool posted = false;
  // The notice comes some time after the write, so the queue is polled up to 200 times with pauses
  // of 10 ms, about two seconds in all.
  for (int attempt = 0; attempt < 200 && !posted; ++attempt) {
    for (const win::MSG& message : Drain()) {
      if (message.message == Lumvik::WM_TEST_COMMAND_LINE_CHANGED && message.hwnd == window_) {
        // Drain has already taken the message off the queue, so it must be dispatched by hand to
        // reach the window procedure.
        win::DispatchMessage(&message);
        posted = true;
      }
    }
    if (!posted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(posted);
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_FullScreen);
}

// The SIM manager starts if the SIM opens, the query succeeds and the state is 2. Whatever the
// outcome, the handle must be closed again.
TEST_F(MainWindowTest, TheSimCheckStartsTheSimManagerOnlyForALockedPhone) {
  struct Case {
    bool opens;
    cellcore::HRESULT result;
    std::uint32_t state;
    bool launches;
  };
  // The first row launches and each other row differs from it in one value, so each condition is
  // tested by itself. The failing results come with state 2 to show that the state does not count
  // then.
  const Case cases[] = {{true, cellcore::S_OK, 2, true},
                        {true, cellcore::S_OK, 0, false},
                        {true, cellcore::S_OK, 1, false},
                        {true, cellcore::kSimNotPresent, 2, false},
                        {true, cellcore::kSimUnavailable, 2, false},
                        {true, cellcore::E_FAIL, 2, false},
                        {false, cellcore::S_OK, 2, false}};
  for (const Case& c : cases) {
    // Launches are kept outside the window, so each case starts with an empty list.
    process::testing::Reset();
    cellcore::testing::Control sim;
    sim.FailOpening(!c.opens);
    sim.AnswerLockedState(c.result, c.state);
    win::SendMessage(window_, Lumvik::WM_SIM_CHECK, 0, 0);
    const auto launches = process::testing::Launches();
    ASSERT_EQ(launches.size(), c.launches ? 1u : 0u) << c.result << " " << c.state;
    if (c.launches) {
      EXPECT_EQ(launches[0].program, "Cardell.exe");
      EXPECT_EQ(launches[0].commandLine, "");
    }
    EXPECT_EQ(sim.OpenHandles(), 0);
  }
}

// The paint message renders nothing itself but posts a request with the once flag, which gives a
// frame even while the shell is hidden.
TEST_F(MainWindowTest, ThePaintAsksForOneForcedFrame) {
  win::SendMessage(window_, win::WM_PAINT, 0, 0);
  const auto messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, Lumvik::WM_RENDER_REQUEST);
  EXPECT_EQ(messages[0].wParam, Lumvik::kRenderOnceFlag);
}

}  // namespace
}  // namespace lumvik_test
