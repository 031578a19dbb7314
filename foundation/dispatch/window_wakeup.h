// Connects a dispatcher's wake-up to a window: every post then posts one
// WM_QUEUE_WAKEUP (wParam 0, lParam 0) to `window`, whose procedure answers
// it with one DispatchOne.
#pragma once

#include "foundation/dispatch/dispatcher.h"
#include "platform/windows/types.h"

void WakeWindowOnPost(Dispatcher& dispatcher, win::HWND window);
