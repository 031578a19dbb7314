// The shell window's procedure: the guarded close and the quit rule, the
// ping, keys, command lines from WM_COPYDATA and the test command line, and
// the SIM check.
#include "app/window/main_window.h"

#include <chrono>
#include <thread>

#include "foundation/shell/shell_close_guard.h"
#include "app/window/shell_messages.h"
#include "app/window/sim_check.h"
#include "app/window/test_command_line.h"
#include "platform/process/test_control.h"
#include "platform/registry/registry.h"
#include "platform/windows/test_control.h"
#include "tests/support/shell_window_fixture.h"

namespace lumvik_test {
namespace {

using Lumvik::ShellCloseGuard;

class MainWindowTest : public ShellWindowTest {};

TEST_F(MainWindowTest, CloseIsObeyedOnlyWithTheGuardPair) {
  win::testing::StandInWindow taskBar(u"HHTaskBar");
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

TEST_F(MainWindowTest, OnceQuitIsRequestedAnyMessageButAnIgnoredCloseOrThePingEndsTheLoop) {
  app().RequestQuit();
  win::SendMessage(window_, win::WM_CLOSE, 0, 0);
  win::SendMessage(window_, Lumvik::GetShellState().pingMessage, 0, 5);
  EXPECT_FALSE(HasQuit(Drain()));
  win::SendMessage(window_, win::WM_NULL, 0, 0);
  EXPECT_TRUE(HasQuit(Drain()));
}

TEST_F(MainWindowTest, PingAnswersLParamWithTheReplyConstant) {
  const win::UINT ping = Lumvik::GetShellState().pingMessage;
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

TEST_F(MainWindowTest, KeysReachTheMovieByTheirRules) {
  UseMovie(kKeyMovie);
  constexpr win::LPARAM kRepeat = win::LPARAM{1} << 30;
  struct Case {
    win::UINT message;
    win::WPARAM key;
    win::LPARAM lParam;
    std::string seen;
    win::LRESULT result;
  };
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
    lua_pushstring(L, "");
    lua_setglobal(L, "keys");
    EXPECT_EQ(win::SendMessage(window_, c.message, c.key, c.lParam), c.result);
    EXPECT_EQ(Global("keys"), c.seen) << c.message << " " << c.key;
  }
}

TEST_F(MainWindowTest, UnconsumedCharactersGoToTheDesktopAndDisabledInputReachesNothing) {
  UseMovie(kKeyMovie);
  win::testing::StandInWindow desktop(u"DesktopExplorerWindow");
  win::SendMessage(window_, win::WM_CHAR, 'b', 0);
  EXPECT_EQ(Global("keys"), "1:66 2:66 ");
  ASSERT_EQ(desktop.Received(win::WM_CHAR).size(), 1u);
  EXPECT_EQ(desktop.Received(win::WM_CHAR)[0].wParam, static_cast<win::WPARAM>('B'));
  EXPECT_TRUE(Lumvik::GetShellState().keyForwarded);

  app().AllowInputProcessing(false);
  win::SendMessage(window_, win::WM_CHAR, 'c', 0);
  win::SendMessage(window_, win::WM_KEYDOWN, 13, 0);
  EXPECT_EQ(Global("keys"), "1:66 2:66 ");
  EXPECT_EQ(desktop.Received(win::WM_CHAR).size(), 2u) << "'C' forwarded, return is not a desktop key";
}

win::LRESULT SendCommandLine(win::HWND window, std::u16string_view line, win::DWORD byteCount) {
  win::COPYDATASTRUCT data;
  data.dwData = 1;
  data.cbData = byteCount;
  data.lpData = line.data();
  return win::SendMessage(window, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&data));
}

TEST_F(MainWindowTest, ACopiedCommandLineRunsWithinItsByteCount) {
  const std::u16string_view line = u"--uimode fullscreen";
  EXPECT_EQ(SendCommandLine(window_, line, line.size() * 2), 0);
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_FullScreen);

  app().SetUIMode(Lumvik::UIMode_Normal);
  EXPECT_EQ(win::SendMessage(window_, win::WM_COPYDATA, 0, 0), 0) << "no data: ignored";
  const std::u16string_view cut = u"--uimode noframeworkui --close";
  SendCommandLine(window_, cut, 22 * 2 + 1);  // the odd byte and "--close" lie outside
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_NoFrameworkUI);
  EXPECT_FALSE(app().IsQuitRequested());

  const std::u16string stopped = std::u16string(u"--close") + u'\0' + u"--uimode fullscreen";
  SendCommandLine(window_, stopped, 0);
  EXPECT_FALSE(app().IsQuitRequested()) << "an empty line does nothing";
  SendCommandLine(window_, std::u16string_view(stopped).substr(7), stopped.size() * 2 - 14);
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_NoFrameworkUI) << "reading stops at a NUL";
}

void WriteTestCommandLine(const char16_t* line) {
  ASSERT_EQ(winreg::RegistrySetString(winreg::HKEY_CURRENT_USER, Lumvik::kTestCommandLineKey,
                                      Lumvik::kTestCommandLineValue, line),
            winreg::S_OK);
}

TEST_F(MainWindowTest, TheTestCommandLineRunsOncePerChange) {
  auto changed = [&] { win::SendMessage(window_, Lumvik::WM_TEST_COMMAND_LINE_CHANGED, 0, 0); };
  changed();  // nothing written yet
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_Normal);

  WriteTestCommandLine(u"--uimode fullscreen");
  changed();
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_FullScreen);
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
  WriteTestCommandLine(u"--uimode fullscreen");
  changed();
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_FullScreen);
}

TEST_F(MainWindowTest, TheRegistryWatchPostsTheChangeToTheWindow) {
  Lumvik::TestCommandLineWatch watch(window_);
  ASSERT_TRUE(watch.IsWatching());
  WriteTestCommandLine(u"--uimode fullscreen");
  bool posted = false;
  for (int attempt = 0; attempt < 200 && !posted; ++attempt) {
    for (const win::MSG& message : Drain()) {
      if (message.message == Lumvik::WM_TEST_COMMAND_LINE_CHANGED && message.hwnd == window_) {
        win::DispatchMessage(&message);
        posted = true;
      }
    }
    if (!posted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(posted);
  EXPECT_EQ(app().GetUIMode(), Lumvik::UIMode_FullScreen);
}

class FakeSimCard : public Lumvik::ISimCard {
 public:
  FakeSimCard(bool opens, std::int32_t result, std::uint32_t state) : opens_(opens), result_(result), state_(state) {}
  bool Open() override { return opens_; }
  std::int32_t GetPhoneLockedState(std::uint32_t* state) override {
    *state = state_;
    return result_;
  }
  void Close() override { ++closed; }
  int closed = 0;

 private:
  bool opens_;
  std::int32_t result_;
  std::uint32_t state_;
};

TEST_F(MainWindowTest, TheSimCheckStartsTheSimManagerOnlyForALockedPhone) {
  struct Case {
    bool opens;
    std::int32_t result;
    std::uint32_t state;
    bool launches;
  };
  const Case cases[] = {{true, 0, 2, true},  {true, 0, 0, false}, {true, 0, 1, false},
                        {true, Lumvik::kSimNotPresent, 2, false}, {true, Lumvik::kSimUnavailable, 2, false},
                        {true, static_cast<std::int32_t>(0x80004005), 2, false}, {false, 0, 2, false}};
  for (const Case& c : cases) {
    process::testing::Reset();
    FakeSimCard card(c.opens, c.result, c.state);
    Lumvik::GetShellState().simCard = &card;
    win::SendMessage(window_, Lumvik::WM_SIM_CHECK, 0, 0);
    const auto launches = process::testing::Launches();
    ASSERT_EQ(launches.size(), c.launches ? 1u : 0u) << c.result << " " << c.state;
    if (c.launches) {
      EXPECT_EQ(launches[0].program, "Cardell.exe");
    }
    EXPECT_EQ(card.closed, c.opens ? 1 : 0);
  }
  Lumvik::GetShellState().simCard = nullptr;
}

TEST_F(MainWindowTest, ThePaintAsksForOneForcedFrame) {
  win::SendMessage(window_, win::WM_PAINT, 0, 0);
  const auto messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, Lumvik::WM_RENDER_REQUEST);
  EXPECT_EQ(messages[0].wParam, Lumvik::kRenderOnceFlag);
}

}  // namespace
}  // namespace lumvik_test
