#include "today/common/today_screen.h"

#include <unistd.h>

#include "platform/windows/queue.h"
#include "platform/windows/window.h"

namespace today {

namespace {

void Deliver(win::HWND window, NotifyDelivery delivery) {
  if (delivery == NotifyDelivery::kPost) {
    win::PostMessage(window, win::WM_WININICHANGE, kReloadTodayItems, 0);
  } else {
    win::SendMessage(window, win::WM_WININICHANGE, kReloadTodayItems, 0);
  }
}

}  // namespace

void NotifyTodayItemsChanged(NotifyDelivery delivery) {
  Deliver(win::HWND_BROADCAST, delivery);
  // A broadcast reaches this process's windows only; the Today screen may be another program.
  const win::HWND screen = win::FindWindow(kTodayScreenClass, nullptr);
  win::DWORD owner = 0;
  if (screen && win::GetWindowThreadProcessId(screen, &owner) && owner != static_cast<win::DWORD>(::getpid())) {
    Deliver(screen, delivery);
  }
}

}  // namespace today
