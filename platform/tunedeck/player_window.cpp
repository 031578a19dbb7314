/*
 * Brings registry changes and timer ticks onto one thread. The notifier callback just posts a
 * message; the window procedure, run by the message loop of the thread that made the window, then
 * calls the Player whose address sits in the window's user data. RunMessageLoop must therefore run
 * on the thread that constructed the PlayerWindow. Destroying the window posts the quit message
 * that ends the loop.
 */
#include "platform/tunedeck/player_window.h"

#include "platform/windows/queue.h"
#include "platform/windows/termination_signals.h"
#include "platform/windows/timer.h"
#include "platform/windows/window.h"

namespace tunedeck {

namespace {

constexpr win::UINT kCommandWritten = win::WM_APP + 1;
static_assert(PlayerWindow::kUpdatePosition == win::WM_APP + 2);
constexpr win::UINT_PTR kPositionTimer = 1;
constexpr win::UINT kPositionInterval = 250;

win::LRESULT PlayerProcedure(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  // Null until the constructor stores the player, so messages that arrive while CreateWindow runs
  // are answered without one.
  auto* player = reinterpret_cast<Player*>(win::GetWindowLong(window, win::GWL_USERDATA));
  switch (message) {
    case kCommandWritten:
      if (player) player->OnCommandWritten();
      return 0;
    case win::WM_TIMER:
    case PlayerWindow::kUpdatePosition:
      if (player) player->UpdatePosition();
      return 0;
    case win::WM_DESTROY: win::PostQuitMessage(0); return 0;
    default: return win::DefWindowProc(window, message, wParam, lParam);
  }
}

// Runs on the registry's notifier thread: the player works on its own.
void OnCommandChanged(winreg::HREGNOTIFY, std::uintptr_t window, const void*, std::uint32_t) {
  win::PostMessage(static_cast<win::HWND>(window), kCommandWritten, 0, 0);
}

void RegisterPlayerClass() {
  win::WNDCLASS windowClass;
  windowClass.lpfnWndProc = PlayerProcedure;
  windowClass.lpszClassName = protocol::kWindowClass;
  win::RegisterClass(&windowClass);  // already registered by an earlier window of this process
}

}  // namespace

PlayerWindow::PlayerWindow(Player& player, bool closeOnTerminationSignal) {
  RegisterPlayerClass();
  window_ = win::CreateWindow(protocol::kWindowClass, u"Tunedeck", 0, 0, 0, 240, 268, 0, 0, nullptr, nullptr);
  if (!window_) return;
  if (closeOnTerminationSignal) win::SetTerminationWindow(window_);
  win::SetWindowLong(window_, win::GWL_USERDATA, reinterpret_cast<win::LONG_PTR>(&player));
  win::SetTimer(window_, kPositionTimer, kPositionInterval, nullptr);
  // Registered last, so the first notification finds a window that already knows its player.
  winreg::RegistryNotifyCallback(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, protocol::kCommand,
                                 OnCommandChanged, window_, nullptr, &watch_);
}

PlayerWindow::~PlayerWindow() {
  // The watch ends before its target window does. After WM_CLOSE the window is already gone, hence
  // the IsWindow check.
  if (watch_) winreg::RegistryCloseNotification(watch_);
  if (win::IsWindow(window_)) win::DestroyWindow(window_);
}

void RunMessageLoop() {
  win::MSG message{};
  while (win::GetMessage(&message, 0, 0, 0)) {
    win::TranslateMessage(&message);
    win::DispatchMessage(&message);
  }
}

}  // namespace tunedeck
