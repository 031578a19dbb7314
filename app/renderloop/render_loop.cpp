/*
 * Runs the shell's message pump and draws frames only in bursts set off by a render request.
 * RunMessageLoop hands each message to MessageLoop::Handle, which dispatches it to the window
 * procedure or, for a request that counts, enters RunBurst. RunBurst then alternates between the
 * queue and UpdateAndRender until that function reports no more animation. CheckBacklightPower
 * runs between these steps and can block the thread on the power queue. OnVisibilityRender feeds
 * the loop by posting a fresh request.
 */
#include "app/renderloop/render_loop.h"

#include <cstring>

#include "app/application/application.h"
#include "app/window/shell_messages.h"
#include "app/window/shell_state.h"
#include "foundation/log/log_line.h"
#include "platform/clock/clock.h"
#include "platform/lua/allocator.h"
#include "platform/power/power.h"
#include "platform/shell/shell_visibility.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"

namespace Lumvik {
namespace {

constexpr std::uint32_t kPowerMessageBytes = 276;
constexpr std::int32_t kPowerDebugLevel = 0;
constexpr std::int32_t kPowerInfoLevel = 1;
constexpr std::int32_t kPowerErrorLevel = 3;

bool IsOutsideVisible() { return shell::GetVisibilityFlag() != 0; }

// A backlight whose state cannot be read counts as on, so the loop never
// waits for a light the device does not have.
bool IsBacklightOn() {
  power::DevicePowerState state = power::PwrDeviceUnspecified;
  if (power::GetDevicePower(u"BKL1:", power::POWER_NAME, &state) != 0) return true;
  return state == power::D0 || state == power::D1;
}

bool ReadPowerMessage(power::Handle queue, std::uint32_t timeout, std::uint32_t& kind) {
  alignas(std::uint32_t) std::uint8_t buffer[kPowerMessageBytes];
  std::uint32_t bytes = 0;
  std::uint32_t flags = 0;
  if (!power::ReadMsgQueue(queue, buffer, sizeof buffer, &bytes, timeout, &flags)) return false;
  // A notification shorter than four bytes still counts as read, with a kind of 0 instead of a
  // stale value.
  kind = 0;
  if (bytes >= sizeof kind) std::memcpy(&kind, buffer, sizeof kind);
  return true;
}

// The movie asks for a frame again once its request has left the queue.
void TakeRenderRequest(Application& app) {
  if (molvo::Movie* movie = app.GetMovie()) movie->RenderRequestTaken();
}

}  // namespace

int RunMessageLoop() {
  MessageLoop loop;
  win::MSG message;
  while (win::GetMessage(&message, 0, 0, 0)) {
    // A WM_QUIT removed by PeekMessage inside a burst never reaches GetMessage, so its code comes
    // back through ExitCode instead.
    if (!loop.Handle(message)) return loop.ExitCode();
  }
  return static_cast<int>(message.wParam);
}

bool MessageLoop::Handle(const win::MSG& message) {
  if (message.message == win::WM_QUIT) {
    exitCode_ = static_cast<int>(message.wParam);
    return false;
  }
  // The movie is told even when the request is then not counted because the shell is hidden;
  // otherwise it would take its request as still queued and post no more.
  if (message.message == WM_RENDER_REQUEST) TakeRenderRequest(Application::Instance());
  if (message.message != WM_RENDER_REQUEST || !RequestCounts(message.wParam)) {
    win::TranslateMessage(&message);
    win::DispatchMessage(&message);
    return true;
  }
  return RunBurst(message.wParam);
}

bool MessageLoop::RequestCounts(win::WPARAM flags) const {
  if (flags & (kRenderOnceFlag | kRenderAlwaysFlag)) return true;
  const Application& app = Application::Instance();
  return app.IsVisible() || IsOutsideVisible() || app.GetTopMost();
}

bool MessageLoop::RunBurst(win::WPARAM flags) {
  Application& app = Application::Instance();
  CheckBacklightPower();
  if (molvo::Movie* movie = app.GetMovie()) movie->UpdateReset();
  bool keepRendering = true;
  while (keepRendering) {
    win::MSG message;
    bool quit = false;
    // Apart from mouse moves, frames are drawn only when the queue is empty, so a backlog of
    // messages is worked off before the next frame.
    if (!win::PeekMessage(&message, 0, 0, 0, win::PM_REMOVE)) {
      const bool force = (flags & (kRenderOnceFlag | kRenderAlwaysFlag)) != 0;
      // The once flag covers a single frame while the always flag stays: flags of 3 force this
      // frame and leave 2 for the next.
      flags &= ~kRenderOnceFlag;
      keepRendering = UpdateAndRender(app, force);
    } else if (message.message == WM_RENDER_REQUEST) {
      TakeRenderRequest(app);
      flags |= message.wParam;
    } else if (message.message == win::WM_MOUSEMOVE) {
      molvo::Movie* movie = app.GetMovie();
      if (movie && app.IsInputEnabled()) {
        movie->ProcessMouseEvent(win::WM_MOUSEMOVE, 2 * static_cast<std::int16_t>(win::LOWORD(message.lParam)),
                                 2 * static_cast<std::int16_t>(win::HIWORD(message.lParam)));
      }
      keepRendering = UpdateAndRender(app, false);
    } else if (message.message == win::WM_QUIT) {
      quit = true;
      exitCode_ = static_cast<int>(message.wParam);
    } else {
      win::TranslateMessage(&message);
      win::DispatchMessage(&message);
    }
    // A pause for the backlight revives a burst that was about to end, so another pass runs once
    // the light returns.
    if (CheckBacklightPower()) keepRendering = true;
    if (quit) return false;
  }
  return true;
}

bool UpdateAndRender(Application& app, bool force) {
  if (!app.IsVisible() && !IsOutsideVisible() && !app.GetTopMost() && !force) return false;
  molvo::Movie* movie = app.GetMovie();
  if (!movie) return false;
  if (movie->UpdateAndRender(app.GetStage(), app.GetRenderContext())) return true;
  // Compaction waits for a frame that reports no further animation, and the request is cleared so
  // that it runs once per request.
  if (app.IsCompactionRequested()) {
    fast_compact();
    app.ClearCompactionRequest();
  }
  return false;
}

bool CheckBacklightPower() {
  const power::Handle queue = GetShellState().powerQueue;
  if (!queue) return false;  // no power notifications were asked for
  const LogPtr log = Application::Instance().GetScopedLog(u"power");
  std::uint32_t kind = 0;
  if (!ReadPowerMessage(queue, 0, kind)) {
    if (win::GetLastError() != win::ERROR_TIMEOUT) {
      LogLine(log, kPowerErrorLevel, u"ReadMsgQueue failing with unexpected reason");
    }
    return false;
  }
  LogLine(log, kPowerDebugLevel, u"XYZZY");
  if (kind != power::PBT_TRANSITION || IsBacklightOn()) return false;
  LogLine(log, kPowerInfoLevel, u"[Lumvik][Power][", sysclock::GetTickCount(),
          u"] Backlight is off -- suspending render loop.");
  do {
    // Waits without a timeout and checks the light again after every notification, whatever its
    // kind; a failed read ends the wait and reports no pause.
    if (!ReadPowerMessage(queue, power::kInfinite, kind)) return false;
  } while (!IsBacklightOn());
  LogLine(log, kPowerInfoLevel, u"[Lumvik][Power][", sysclock::GetTickCount(),
          u"] Backlight is back on -- resuming render loop.");
  return true;
}

void OnVisibilityRender() {
  Application& app = Application::Instance();
  if (!app.IsVisible() && !IsOutsideVisible()) return;
  ShellState& state = GetShellState();
  if (state.keyForwarded) {
    if (const win::HWND desktop = win::FindWindow(kDesktopClass, nullptr)) win::SetForegroundWindow(desktop);
    state.keyForwarded = false;
  }
  win::PostMessage(app.GetHWND(), WM_RENDER_REQUEST, 0, 0);
}

}  // namespace Lumvik
