// The launcher thread of the Today item: readiness, the relaunch guard,
// starting or finding the shell, and watching it.
#include <vector>

#include "platform/debug/debug_output.h"
#include "platform/display/display_escape.h"
#include "platform/events/wait.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/text/case.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "today/common/launch_record.h"
#include "today/common/shell_control.h"
#include "today/common/today_places.h"
#include "today/item/relaunch_guard.h"
#include "today/item/today_item.h"

namespace today {

namespace {

// The desktop library the item initialises once the phone is ready.
constexpr char16_t kDesktopLibrary[] = u"LumvikDesktop";
// Told to the display driver before the shell starts.
constexpr int kLaunchEscape = 100025;

void SendDisplayEscape(int escape) {
  const display::HDC screen = display::GetDC(0);
  display::ExtEscape(screen, escape, 0, nullptr, 0, nullptr);
  display::ReleaseDC(0, screen);
}

// "LaunchCounter" after a D3D start: refuses automatic starts for the rest of the window.
constexpr std::uint32_t kCounterRefusingStarts = 5;

// The phone program, which holds the foreground while the radio gets ready.
constexpr char16_t kPhoneProgram[] = u"\\windows\\cprog.exe";
constexpr std::uint32_t kRadioReadyBit = 0x8;

// Tests one bit and ignores the rest: a state of 0x9 is ready, 0x7 is not.
bool RadioReady() {
  std::uint32_t state = 0;
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Radio Ready State", &state);
  return (state & kRadioReadyBit) != 0;
}

// Without a foreground window or an owning process the answer is no, which ends the wait in
// WaitForSystemReady.
bool PhoneProgramInForeground() {
  const win::HWND foreground = win::GetForegroundWindow();
  win::DWORD processId = 0;
  if (!foreground || !win::GetWindowThreadProcessId(foreground, &processId)) return false;
  return text::EqualIgnoringCase(process::ProgramOfProcess(processId), kPhoneProgram);
}

// A key that cannot be opened for reading, whatever the reason, counts as missing.
bool KeyExists(const char16_t* subkey) {
  winreg::HKEY key = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, subkey, 0, winreg::KEY_READ, &key) != winreg::ERROR_SUCCESS) {
    return false;
  }
  winreg::RegCloseKey(key);
  return true;
}

}  // namespace

// One pass of the launcher: wait for the system, pass the guard, find or start the shell, then
// watch it. It never loops; a new start is requested from the item window, which runs a fresh
// thread.
void TodayItem::RunLauncher(bool byTap) {
  if (!WaitForSystemReady() || !RunColdBootDemo()) return;
  if (!byTap) {
    std::uint64_t windowStart = 0;
    const bool allowed = CheckRelaunchAllowed(windowStart);
    // Stored even when the start is refused. A value of 0 makes LaunchShell record the current
    // time as a new start.
    lastLaunch_ = windowStart;
    if (!allowed || !autoLaunch_) {
      SetState(TodayItemState::kIdle);
      Redraw();
      return;
    }
  }
  std::optional<process::ProcessHandle> shell;
  // A shell that is already running is adopted, not started a second time.
  shellWindow_ = FindShellWindow();
  if (shellWindow_) {
    shell = OpenWindowProcess(shellWindow_);
  } else if (!LaunchShell(byTap, shell)) {
    return;
  }
  // LaunchShell also returns true when the program did not start or showed no window in time; the
  // empty window handle turns that into the failed state. If the process exists it is still
  // watched below.
  SetState(shellWindow_ ? TodayItemState::kRunning : TodayItemState::kFailed);
  Redraw();
  if (!shell || !WatchShell(*shell)) return;
  shellWindow_ = 0;
  // Posted, not sent: the item window answers by joining this thread, so a send would leave each
  // waiting for the other.
  if (const win::HWND window = itemWindow_) win::PostMessage(window, WM_TODAYITEM_SHELLENDED, 0, 0);
}

bool TodayItem::LaunchShell(bool byTap, std::optional<process::ProcessHandle>& shell) {
  SetState(TodayItemState::kLaunching);
  Redraw();
  // A tap renews the launch time and clears the counter. An automatic start records a time only
  // when none is set, so repeated starts keep the first one.
  if (byTap || lastLaunch_ == 0) {
    lastLaunch_ = LocalFileTimeNow();
    SaveLastLaunch(lastLaunch_);
    if (byTap) SaveLaunchCounter(0);
  }
  SendDisplayEscape(kLaunchEscape);
  debugout::Write(u"[LumvikToday]: ### Launching lumvik ###\n");
  // The shell outlives the item and its host however they end: no signal to
  // the host, its group or its terminal may reach it.
  process::Launched launched = process::LaunchProcess(kShellProgram, u"", process::DETACHED_PROCESS);
  // True means only that no stop was requested; RunLauncher finds no window and shows the failure.
  if (!launched.started) return true;
  shell = std::move(launched.process);
  // With the default timing this is 50 polls of 100 ms, about 5 seconds, cut short when the window
  // appears or the process ends.
  for (int poll = 0; poll < options_.timing.windowPolls; ++poll) {
    shellWindow_ = FindShellWindow();
    if (shellWindow_ || (shell && shell->HasEnded())) break;
    if (WaitOnQuit(options_.timing.windowPoll)) return false;
  }
  return true;
}

bool TodayItem::WatchShell(process::ProcessHandle& shell) {
  // The position in this list is the wait's result: 0 quit, 1 the shell's end, 2 the D3D start, 3
  // a restart. The optional event must stay last so the other numbers hold without it.
  std::vector<events::Waitable*> waitables{quit_.get(), &shell, d3dStart_.get()};
  if (restartStart_) waitables.push_back(restartStart_.get());
  switch (events::WaitForAny(waitables, std::nullopt)) {
    case 0: return false;
    case 2:
      // The launch record is written before returning true, because that leads to the next
      // launcher thread, whose guard check decides whether the shell may start.
      lastLaunch_ = LocalFileTimeNow();
      SaveLastLaunch(lastLaunch_);
      SaveLaunchCounter(kCounterRefusingStarts);
      CloseShell(false);
      return true;
    case 3: return HandleRestartEvent();
    default: return true;
  }
}

bool TodayItem::HandleRestartEvent() {
  debugout::Write(u"[LumvikToday]: A9 Restart Event. Closing lumvik\n");
  CloseShell(true);
  // Signalled after CloseShell returns, whatever its result, so the other program is not told to
  // go on before the close was attempted.
  if (restartReady_) restartReady_->Set();
  if (!restartEnd_) return true;
  debugout::Write(u"[LumvikToday]: Waiting for A9 Restart Finish\n");
  const int woke = events::WaitForAny({restartEnd_.get(), quit_.get()}, options_.timing.restartEndWait);
  debugout::Write(woke == 0 ? u"[LumvikToday]: Got restart end event\n"
                            : u"[LumvikToday]: Timeout or unload waiting for A9 Restart end.\n");
  // Only quit, at index 1, prevents a new start. When the end event does not come within the
  // default 10 seconds, the item carries on as if it had.
  return woke != 1;
}

bool TodayItem::CloseShell(bool withProcess) {
  // Looked up afresh instead of taken from shellWindow_, since the destructor also calls this and
  // may do so when no launcher thread ever found the window.
  const win::HWND window = FindShellWindow();
  std::optional<process::ProcessHandle> shell;
  if (withProcess) shell = OpenWindowProcess(window);
  return CloseShellWindow(window, CloseDelivery::kPost, std::move(shell), options_.timing.closeWait);
}

// The quit event resets itself when a wait takes it, so a caller that gets true must leave the
// thread at once; a second wait would not see the request.
bool TodayItem::WaitOnQuit(std::chrono::milliseconds timeout) {
  return events::WaitForAny({quit_.get()}, timeout) == 0;
}

bool TodayItem::WaitForNamedEvent(const char16_t* name) {
  // Manual reset, so this wait does not use up the signal and later launcher threads pass as well.
  const auto event = events::Event::CreateNamed(name, events::ResetMode::kManual);
  if (!event) return false;
  return events::WaitForAny({event.get(), quit_.get()}, std::nullopt) == 0;
}

// Every launcher thread runs this; once the phone is up the waits pass quickly. False means a stop
// request, an event that could not be made or a desktop library that failed, and RunLauncher then
// ends without changing the state.
bool TodayItem::WaitForSystemReady() {
  if (!WaitForNamedEvent(u"SYSTEM/ShellAPIReady") || !WaitForNamedEvent(u"All_Awake")) return false;
  while (!KeyExists(u"SYSTEM\\Shell\\Booted")) {
    if (WaitOnQuit(options_.timing.readinessPoll)) return false;
  }
  win::HWND explorer = 0;
  while (!(explorer = win::FindWindow(u"Refrex.MainWnd", nullptr))) {
    if (WaitOnQuit(options_.timing.readinessPoll)) return false;
  }
  // Does not wait for the other thread to handle the message, so a busy window cannot hold up the
  // launcher.
  win::SendNotifyMessage(explorer, win::WM_WININICHANGE, 0, 0);
  // The radio is checked once. If it is not ready, the wait lasts only while the phone program
  // stays in the foreground, not until the radio becomes ready.
  if (!RadioReady()) {
    while (PhoneProgramInForeground()) {
      if (WaitOnQuit(options_.timing.readinessPoll)) return false;
    }
  }
  if (!InitializeDesktop()) return false;
  if (!shown_) {
    if (const win::HWND window = itemWindow_) win::ShowWindow(window, win::SW_SHOW);
    shown_ = true;
  }
  return true;
}

bool TodayItem::InitializeDesktop() {
  if (desktop_) return true;
  const library::HMODULE desktop = library::LoadLibrary(kDesktopLibrary);
  if (!desktop) return false;
  const auto initialize = library::ProcAs<std::int32_t (*)()>(library::GetProcAddress(desktop, u"Initialize"));
  if (!initialize || initialize() == 0) {
    library::FreeLibrary(desktop);
    return false;
  }
  // Kept only after Initialize returned nonzero. A failed try is unloaded, so the next launcher
  // thread tries again; a successful one stays loaded until the destructor.
  desktop_ = desktop;
  return true;
}

bool TodayItem::RunColdBootDemo() {
  std::uint32_t played = 0;
  std::uint32_t autorunCounter = 0;
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, u"Software\\Qor\\Demoryl", u"ColdBootDemoPlayed", &played);
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, u"Software\\Qor\\AutoRun", u"AutorunCounter", &autorunCounter);
  // The demo runs only at a counter of exactly 1 and when not yet marked as played; a counter of 0
  // or 2 goes straight on to the shell.
  if (played != 0 || autorunCounter != 1) return true;
  process::Launched demo = process::LaunchProcess(u"\\windows\\demoryl.exe", u"/Demo");
  if (!demo.process) return true;
  // Quit comes first in the list, so 0 means stop, while the demo's end gives 1 and lets the
  // launcher continue. There is no time limit.
  return events::WaitForAny({quit_.get(), &*demo.process}, std::nullopt) != 0;
}

}  // namespace today
