/*
 * Turns window messages into application, movie and navigator calls in two stages. MainWindowProc
 * first offers a message to HandleShellWindowMessage, then answers pings and filters WM_CLOSE, and
 * at last asks HandleMessage for an Outcome that says whether the default procedure still has to
 * run. Input handlers offer an event to the movie first and pass it on when it is not consumed.
 * The menu bar handle and activation flag live in the shared ShellState. Work that must wait for
 * the current message to finish, such as rendering or regaining the foreground, is posted back to
 * the window.
 */
#include "app/window/main_window.h"

#include <optional>

#include "app/application/application.h"
#include "app/commandline/command_line.h"
#include "app/input/key_input.h"
#include "app/input/keyboard_driver_client.h"
#include "app/window/shell_messages.h"
#include "app/window/shell_state.h"
#include "app/window/sim_check.h"
#include "app/window/system_windows.h"
#include "app/window/test_command_line.h"
#include "foundation/log/log_line.h"
#include "foundation/shell/shell_close_guard.h"
#include "platform/display/display_settings.h"
#include "platform/lua/allocator.h"
#include "platform/process/process.h"
#include "platform/shell/menu_bar.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"

namespace Lumvik {
namespace {

using win::HWND;
using win::LPARAM;
using win::LRESULT;
using win::UINT;
using win::WPARAM;

constexpr std::int32_t kDebugLevel = 0;
// Bit 30 of a key message's lParam is set when the key was already down before it, which marks
// auto-repeat.
constexpr LPARAM kPreviousKeyStateBit = LPARAM{1} << 30;
constexpr LPARAM kHotKeyUpBit = 0x1000;
constexpr WPARAM kRotationSettingChange = 0x3002;
constexpr std::int32_t kSensorLeftSystemKey = 91;

// Sensor messages: 1229 goes to the default procedure; 1226 to 1228 and
// 1233 are answered without action; 1233 is the last of the range.
constexpr UINT kNavPassedOn = 1229;
constexpr UINT kNavLastMessage = 1233;

// The menu bar's window class: a child of the shell window that holds the two soft-key buttons.
constexpr const char16_t* kMenuBarClass = u"menu_worker";

// What a branch of the procedure decided.
struct Outcome {
  // The value counts only when handled is true; otherwise the result of the default procedure is
  // returned.
  bool handled = false;
  LRESULT value = 0;
};
constexpr Outcome kPassOn{};
constexpr Outcome Handled(LRESULT value = 0) { return {true, value}; }

LogPtr MainLog(Application& app) { return app.GetScopedLog(u"lumvikmain"); }

bool IsLandscapeEnabled(Application& app) {
  const auto store = app.GetStore();
  return store && store->GetStringValue(Services::Lifetime_Permanent, u"EnableLandscape") == u"true";
}

// Null while input is disabled as well as when there is no movie, so callers treat both cases as
// input that nobody consumed.
molvo::Movie* InputMovie(Application& app) { return app.IsInputEnabled() ? app.GetMovie() : nullptr; }

bool IsRepeat(LPARAM lParam) { return (lParam & kPreviousKeyStateBit) != 0; }

// The cast to 16 bits keeps the sign of positions left of or above the origin: a low word of
// 0xFFF6 gives -10, not 65526.
std::int32_t SignedLow(LPARAM lParam) { return static_cast<std::int16_t>(win::LOWORD(lParam)); }
std::int32_t SignedHigh(LPARAM lParam) { return static_cast<std::int16_t>(win::HIWORD(lParam)); }

void PostToTaskBar() {
  if (const HWND taskBar = win::FindWindow(kTaskBarClass, nullptr)) {
    win::PostMessage(taskBar, kTaskBarShellActive, 0, 0);
  }
}

void SetButtonText(HWND menuBar, WPARAM command, const char16_t* text) {
  shell::TBBUTTONINFO info;
  info.dwMask = shell::TBIF_TEXT;
  info.idCommand = static_cast<std::int32_t>(command);
  info.pszText = text;
  win::SendMessage(menuBar, shell::TB_SETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info));
}

HWND CreateMenuBar(HWND window) {
  // The static initializer registers the class on the first call only and remembers the result; if
  // it failed, every later call returns 0 and the shell runs without a menu bar.
  static const bool registered = [] {
    win::WNDCLASS menuClass;
    menuClass.lpfnWndProc = &win::DefWindowProc;
    menuClass.lpszClassName = kMenuBarClass;
    return win::RegisterClass(&menuClass) != 0;
  }();
  if (!registered) return 0;
  return win::CreateWindow(kMenuBarClass, u"", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 0, 0, window, 0,
                           GetShellState().instance, nullptr);
}

// --- first stage ---------------------------------------------------------------

void OnCreate(HWND window, Application& app) {
  ShellState& state = GetShellState();
  state.menuBar = CreateMenuBar(window);
  app.SetMenuBar(state.menuBar);
  state.activation[0] = sizeof state.activation;
  if (state.menuBar) {
    SetButtonText(state.menuBar, kLeftSoftkeyCommand, u"");
    SetButtonText(state.menuBar, kRightSoftkeyCommand, u"");
  }
}

void OnDestroyMenuBar(Application& app) {
  ShellState& state = GetShellState();
  // The application lets go of the handle before the window is destroyed, so it does not hold a
  // dead one during the destruction.
  app.SetMenuBar(0);
  if (state.menuBar) win::DestroyWindow(state.menuBar);
  state.menuBar = 0;
}

void OnActivate(HWND window, WPARAM wParam, Application& app) {
  // A high word of 1 marks a minimized window, which counts as inactive even if the low word says
  // it was activated.
  const bool active = win::LOWORD(wParam) != win::WA_INACTIVE && win::HIWORD(wParam) != 1;
  GetShellState().windowActive = active;
  app.OnWindowVisibilityChanged(active);
  if (!active) return;
  // Posted instead of called, so the foreground change happens after this activation message has
  // been handled.
  win::PostMessage(window, WM_RESTORE_FOREGROUND, 0, 0);
  // Portrait is forced on every activation unless the permanent store holds exactly "true"; a
  // missing store or value also means portrait.
  if (!IsLandscapeEnabled(app)) {
    display::DEVMODE portrait;
    portrait.dmFields = display::DM_DISPLAYORIENTATION;
    portrait.dmDisplayOrientation = display::DMDO_0;
    display::ChangeDisplaySettingsEx(nullptr, &portrait, 0, 0, nullptr);
  }
  PostToTaskBar();
}

void OnSettingChange(WPARAM wParam, Application& app) {
  // The viewport is recomputed before the event fires, so its handlers already see the new
  // orientation's size.
  if (wParam != kRotationSettingChange || !IsLandscapeEnabled(app)) return;
  app.UpdateViewport();
  app.OnOrientationChanged.Invoke();
}

// --- second stage ----------------------------------------------------------------

Outcome OnDestroy() {
  // Makes the task bar visible again before the shell goes away.
  if (const HWND taskBar = win::FindWindow(kTaskBarClass, nullptr)) win::ShowWindow(taskBar, win::SW_SHOW);
  win::PostQuitMessage(0);
  return kPassOn;
}

Outcome OnMove(LPARAM lParam, Application& app) {
  LogLine(MainLog(app), kDebugLevel, u"Got a WM_MOVE message to ", SignedLow(lParam), u"x", SignedHigh(lParam), u"\n");
  app.UpdateViewport();
  return kPassOn;
}

Outcome OnSize(HWND window, WPARAM wParam, LPARAM lParam, Application& app) {
  const LogPtr log = MainLog(app);
  LogLine(log, kDebugLevel, u"Got a WM_SIZE( ", wParam, u", ", win::LOWORD(lParam), u"x", win::HIWORD(lParam), u")\n");
  win::RECT rect;
  win::GetClientRect(window, &rect);
  LogLine(log, kDebugLevel, u"Current size is ", rect.right - rect.left, u"x", rect.bottom - rect.top, u"\n");
  // A maximized size is sent again as a restored one. The nested call updates the viewport and
  // passes on to the default procedure, and this outer call then stops, so the viewport is not
  // updated twice.
  if (wParam == win::SIZE_MAXIMIZED) {
    win::SendMessage(window, win::WM_SIZE, win::SIZE_RESTORED, lParam);
    return Handled();
  }
  app.UpdateViewport();
  return kPassOn;
}

Outcome OnPaint(HWND window, Application& app) {
  win::PAINTSTRUCT paint;
  // Nothing is drawn between these calls. The pair marks the window as valid, without which
  // WM_PAINT would keep coming, and the frame itself is left to the render loop through the posted
  // request.
  win::BeginPaint(window, &paint);
  win::EndPaint(window, &paint);
  LogLine(MainLog(app), kDebugLevel, u"Got WM_PAINT message!");
  win::PostMessage(window, WM_RENDER_REQUEST, kRenderOnceFlag, 0);
  return Handled();
}

Outcome OnCopyData(LPARAM lParam, Application& app) {
  const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
  if (!data || !data->lpData) return Handled();
  const auto* units = static_cast<const char16_t*>(data->lpData);
  // The sender's byte count limits the scan, so text without a terminator is not read past its
  // end. An odd byte is dropped: 7 bytes give at most 3 units, and a zero unit ends the text
  // earlier.
  const std::int32_t capacity = static_cast<std::int32_t>(data->cbData / sizeof(char16_t));
  std::int32_t length = 0;
  while (length < capacity && units[length] != u'\0') ++length;
  ProcessCommandLine(BString(units, length), app, *MainLog(app));
  return Handled();
}

Outcome OnKey(UINT message, WPARAM wParam, LPARAM lParam, Application& app) {
  const auto key = static_cast<std::int32_t>(wParam);
  // Only key-down messages are checked for repeats; a key-up has the previous-state bit set as
  // well and must still get through.
  if (!IsNavigationKey(key) || (message == win::WM_KEYDOWN && IsRepeat(lParam))) return kPassOn;
  molvo::Movie* movie = InputMovie(app);
  const KeyEventKind kind = message == win::WM_KEYDOWN ? KeyEvent_Down : KeyEvent_Up;
  const bool consumed = movie && ProcessKey(*movie, kind, key);
  if (consumed) return Handled();
  // Reached when the movie declined the key, when there is no movie or when input is disabled; the
  // default procedure then sees the message too.
  ForwardKeyToDesktop(message, key, lParam);
  return kPassOn;
}

Outcome OnChar(WPARAM wParam, LPARAM lParam, Application& app) {
  if (IsRepeat(lParam)) return kPassOn;
  const std::optional<std::int32_t> key = KeyOfCharacter(static_cast<std::int32_t>(wParam));
  if (!key) return kPassOn;
  molvo::Movie* movie = InputMovie(app);
  // Only the answer to the key-up half of the press decides whether the character counts as
  // consumed.
  if (movie && SendKeyPress(*movie, *key).upConsumed) return Handled();
  ForwardKeyToDesktop(win::WM_CHAR, *key, lParam);
  return kPassOn;
}

Outcome OnHotKey(LPARAM lParam, Application& app) {
  molvo::Movie* movie = InputMovie(app);
  const KeyEventKind kind = (lParam & kHotKeyUpBit) ? KeyEvent_Up : KeyEvent_Down;
  // For WM_HOTKEY the virtual key is in the high word of lParam and the modifier bits are in the
  // low word, so wParam is not used.
  const bool consumed = movie && ProcessKey(*movie, kind, win::HIWORD(lParam));
  return consumed ? Handled() : kPassOn;
}

Outcome OnMouse(UINT message, LPARAM lParam, Application& app) {
  const std::int32_t x = SignedLow(lParam);
  const std::int32_t y = SignedHigh(lParam);
  // The flick detector sees each message first, and whatever it takes never reaches the movie,
  // even with input disabled.
  if (app.GetFlickDetector().ProcessMouseMessage(message, x, y)) return Handled();
  molvo::Movie* movie = InputMovie(app);
  return movie && movie->ProcessMouseEvent(message, x, y) ? Handled() : kPassOn;
}

Outcome OnSensorButton(WPARAM wParam, LPARAM lParam, Application& app) {
  const auto key = static_cast<std::int32_t>(lParam);
  if (key == kSensorLeftSystemKey && IsDialerShowing()) return kPassOn;
  // The navigator has the first claim on the button; only a key it declines is sent on to the
  // keyboard driver.
  if (app.GetNavigator().OnWMButton(wParam, lParam)) return Handled();
  const LogPtr log = MainLog(app);
  if (key == PlatformKey::Talk) LogLine(log, kDebugLevel, u"Sending talk key to windows mobile.");
  if (key == PlatformKey::End) LogLine(log, kDebugLevel, u"Sending end key to windows mobile.");
  SendKeyToKeyboardDriver(static_cast<std::uint32_t>(key), wParam == 1);
  return Handled();
}

bool IsAncestor(HWND ancestor, HWND window) {
  // Starts at the parent, so a window is not its own ancestor; the walk ends at the first window
  // without a parent.
  for (HWND parent = win::GetParent(window); parent; parent = win::GetParent(parent)) {
    if (parent == ancestor) return true;
  }
  return false;
}

bool IsDialog(HWND window) {
  // Room for 15 characters and a terminator. A longer class name is cut, which cannot make it
  // equal to the six letters of "Dialog".
  char16_t className[16] = {};
  win::GetClassName(window, className, 16);
  return BString(className) == u"Dialog";
}

// Closes the shell's own system dialogs and returns home.
Outcome OnHomeKey(HWND window, Application& app) {
  if (IsDialerShowing()) return Handled();
  // On Windows CE the low bit set in the handle asks for the windows owned by this one to come
  // forward too.
  win::SetForegroundWindow(window | 1);
  const HWND active = win::GetActiveWindow();
  if (active && IsAncestor(window, active)) {
    // Walks from the active window up to the shell window, which is left open. The messages are
    // posted, not sent, so no window closes during the walk and GetParent still finds the next
    // one.
    for (HWND open = active; open && open != window; open = win::GetParent(open)) {
      if (IsDialog(open)) {
        // Command 1 is the standard OK button, so a dialog ends through its own procedure; other
        // windows get a plain close.
        win::PostMessage(open, win::WM_COMMAND, 1, 0);
      } else {
        win::PostMessage(open, win::WM_CLOSE, 0, 0);
      }
    }
  }
  // Queued behind the close messages above, so the shell takes the foreground again after its own
  // windows have had them.
  win::PostMessage(window, WM_RESTORE_FOREGROUND, 0, 0);
  app.NavigateHome();
  return Handled();
}

Outcome OnRestoreForeground(HWND window) {
  // The dialer keeps the foreground while it is showing; the message is swallowed without action.
  if (IsDialerShowing()) return Handled();
  win::SetForegroundWindow(window | 1);
  PostToTaskBar();
  return Handled();
}

Outcome OnSensorMessage(UINT message, WPARAM wParam, LPARAM lParam, Application& app) {
  Services::Navigator::Navigator& navigator = app.GetNavigator();
  switch (message) {
    case Services::Navigator::WM_NAV_WHEEL: navigator.OnWMWheel(wParam, lParam); return Handled();
    case Services::Navigator::WM_NAV_WHEEL_END: navigator.OnWMWheelEnd(wParam, lParam); return Handled();
    case Services::Navigator::WM_NAV_SLIDE: navigator.OnWMSlide(wParam, lParam); return Handled();
    case Services::Navigator::WM_NAV_SLIDE_END:
      navigator.OnWMSlideEnd();  // logs "OnWMSlideEnd" itself
      return Handled();
    case Services::Navigator::WM_NAV_BUTTON: return OnSensorButton(wParam, lParam, app);
    case kNavPassedOn: return kPassOn;
    default: return Handled();  // 1226 to 1228 and 1233
  }
}

bool IsSensorMessage(UINT message) {
  return message >= Services::Navigator::WM_NAV_WHEEL && message <= kNavLastMessage;
}

Outcome HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Application& app) {
  ShellState& state = GetShellState();
  // A registered message number is 0 when registration failed, and the second test keeps WM_NULL
  // from matching it then.
  if (message == state.appNotifyMessage && message != 0) return kPassOn;  // the notifications are the platform's
  if (IsSensorMessage(message)) return OnSensorMessage(message, wParam, lParam, app);
  switch (message) {
    case win::WM_DESTROY: return OnDestroy();
    case win::WM_MOVE: return OnMove(lParam, app);
    case win::WM_SIZE: return OnSize(window, wParam, lParam, app);
    case win::WM_PAINT: return OnPaint(window, app);
    // A nonzero answer claims that the background is erased, so the default procedure does not
    // fill it and cause flicker between frames.
    case win::WM_ERASEBKGND: return Handled(1);
    case win::WM_HELP: process::Launch(u"peghelp.exe", u"mainhelp.htm#Help_Contents"); return kPassOn;
    case win::WM_COPYDATA: return OnCopyData(lParam, app);
    case win::WM_KEYDOWN:
    case win::WM_KEYUP: return OnKey(message, wParam, lParam, app);
    case win::WM_CHAR: return OnChar(wParam, lParam, app);
    case win::WM_HOTKEY: return app.IsInputEnabled() ? OnHotKey(lParam, app) : kPassOn;
    case win::WM_HIBERNATE:
      fast_compact();  // trims the process heap as well
      return kPassOn;
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_LBUTTONDBLCLK: return OnMouse(message, lParam, app);
    // Each wake-up runs one queued item, so other window messages get their turn between items.
    case WM_QUEUE_WAKEUP: app.GetDispatcher().DispatchOne(); return Handled();
    case WM_SIM_CHECK: CheckSimState(MainLog(app)); return kPassOn;
    case WM_TEST_COMMAND_LINE_CHANGED:
      RunChangedTestCommandLine(state.lastTestCommandLine, app, *MainLog(app));
      return Handled();
    case WM_HOME_KEY: return OnHomeKey(window, app);
    case WM_RESTORE_FOREGROUND: return OnRestoreForeground(window);
    default: return kPassOn;
  }
}

}  // namespace

bool HandleShellWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Application& app = Application::Instance();
  switch (message) {
    case win::WM_CREATE: OnCreate(window, app); return true;
    // Returning false lets the second stage see WM_DESTROY as well, where OnDestroy posts the quit
    // message.
    case win::WM_DESTROY: OnDestroyMenuBar(app); return false;
    case win::WM_ACTIVATE: OnActivate(window, wParam, app); return true;
    case win::WM_SETTINGCHANGE: OnSettingChange(wParam, app); return true;
    case win::WM_COMMAND:
      // The low word of wParam is the command identifier; the high word is a notification code and
      // is ignored.
      if (win::LOWORD(wParam) == kLeftSoftkeyCommand) {
        app.OnSoftkeyPressed(0);
        return true;
      }
      if (win::LOWORD(wParam) == kRightSoftkeyCommand) {
        app.OnSoftkeyPressed(1);
        return true;
      }
      return false;
    default: return false;
  }
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (HandleShellWindowMessage(window, message, wParam, lParam)) return 0;
  Application& app = Application::Instance();
  const ShellState& state = GetShellState();
  // Answered before the table and the quit check, so a ping gets its reply even while the shell is
  // quitting. The reply is the low 32 bits of lParam combined by exclusive or with the constant.
  if (message == state.pingMessage && message != 0) {
    return static_cast<LRESULT>(static_cast<std::uint32_t>(lParam) ^ kShellPingReply);
  }
  // Without the guard WM_CLOSE is ignored (the quit flag is not looked at);
  // with it the default procedure destroys the window.
  if (message == win::WM_CLOSE && !ShellCloseGuard::Matches(wParam, lParam)) return 0;
  const Outcome outcome = HandleMessage(window, message, wParam, lParam, app);
  // Checked after the message has run, so a handler that asks to quit takes effect with this same
  // message. The handler's own outcome is then dropped and the default procedure runs even for a
  // handled message.
  if (app.IsQuitRequested()) {
    win::PostQuitMessage(0);
    return win::DefWindowProc(window, message, wParam, lParam);
  }
  return outcome.handled ? outcome.value : win::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace Lumvik
