/*
 * Puts a procedure in front of the shell window's own one, which rescales three mouse messages and
 * then hands every message on. The atomics carry the window and its old procedure between the
 * rendering thread and the window's thread.
 */
#include "texgate/shell_window.h"

#include <atomic>

#include "platform/windows/messages.h"
#include "platform/windows/metrics.h"
#include "platform/windows/window.h"

namespace texgate {

namespace {

const ScreenMetrics metrics =
    ScreenMetrics::FromChrome(win::GetSystemMetrics(win::SM_CYCAPTION) + win::GetSystemMetrics(win::SM_CYMENU));

std::atomic<win::HWND> shellWindow{0};
std::atomic<win::WNDPROC> previousProcedure{nullptr};

win::LRESULT ShimWindowProc(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == win::WM_MOUSEMOVE || message == win::WM_LBUTTONDOWN || message == win::WM_LBUTTONUP) {
    lParam = static_cast<win::LPARAM>(ScaleTouchPosition(static_cast<std::uint32_t>(lParam), metrics));
  }
  return win::CallWindowProc(previousProcedure.load(), window, message, wParam, lParam);
}

}  // namespace

const ScreenMetrics& DeviceMetrics() { return metrics; }

void SubclassShellWindowWhenFound() {
  if (shellWindow.load() != 0) return;
  // Only a window of this process can have its procedure replaced.
  win::HWND window = win::FindWindowEx(0, 0, u"Lumvik", u"Start");
  if (window == 0) return;
  // Stored before the replacement goes in, because the window's thread may enter ShimWindowProc at
  // once and needs a procedure to call.
  previousProcedure.store(reinterpret_cast<win::WNDPROC>(win::GetWindowLong(window, win::GWL_WNDPROC)));
  if (win::SetWindowLong(window, win::GWL_WNDPROC, reinterpret_cast<win::LONG_PTR>(&ShimWindowProc)) == 0) return;
  // Set only after success, so a failed attempt is tried again on the next call.
  shellWindow.store(window);
}

}  // namespace texgate
