/*
 * Installs a wake-up slot that holds the window handle by value.
 */
#include "foundation/dispatch/window_wakeup.h"

#include "platform/windows/queue.h"

void WakeWindowOnPost(Dispatcher& dispatcher, win::HWND window) {
  dispatcher.ConnectWakeUp([window] { win::PostMessage(window, WM_QUEUE_WAKEUP, 0, 0); });
}
