/*
 * Finds the shell, opens its process and ends it, first by message and then by force. Callers
 * should open the process before closing, because the lookup needs a window that still exists.
 */
#include "today/common/shell_control.h"

#include "foundation/shell/shell_close_guard.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "today/common/today_places.h"

namespace today {

win::HWND FindShellWindow() { return win::FindWindow(kShellWindowClass, nullptr); }

std::optional<process::ProcessHandle> OpenWindowProcess(win::HWND window) {
  win::DWORD processId = 0;
  if (!window || !win::GetWindowThreadProcessId(window, &processId)) return std::nullopt;
  return process::ProcessHandle::Open(static_cast<pid_t>(processId));
}

bool CloseShellWindow(win::HWND window, CloseDelivery delivery, std::optional<process::ProcessHandle> process,
                      std::chrono::milliseconds wait) {
  const bool exists = window && win::IsWindow(window);
  if (exists) {
    const auto wParam = static_cast<win::WPARAM>(Lumvik::ShellCloseGuard::kWParam);
    const auto lParam = static_cast<win::LPARAM>(Lumvik::ShellCloseGuard::kLParam);
    if (delivery == CloseDelivery::kPost) {
      win::PostMessage(window, win::WM_CLOSE, wParam, lParam);
    } else {
      // SendMessage returns once the window has handled the close, so the wait below starts after
      // that; with PostMessage it also covers the handling.
      win::SendMessage(window, win::WM_CLOSE, wParam, lParam);
    }
  }
  // This runs even when the window is gone, as a process can outlive its window.
  if (process && !process->WaitForExit(wait)) process->Terminate();
  return exists;
}

}  // namespace today
