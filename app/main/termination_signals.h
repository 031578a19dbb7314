// SIGTERM and SIGINT close the shell the way a user would: by the guarded
// WM_CLOSE to its window, so the loop ends and the shut-down runs in order.
//
// BlockTerminationSignals must run first in main, before any thread exists,
// so that every thread inherits the mask; a watcher thread then waits for
// the signals (sigwait) and posts the close to the window given to
// WatchTerminationSignals. A signal before the window exists, and a second
// signal after the close was asked for (a hung shell), end the process at
// once with status 128 + signal.
#pragma once

#include "platform/windows/types.h"

namespace Lumvik {

void BlockTerminationSignals();
// Starts the watcher (once); `window` may be set later with SetTerminationWindow.
void WatchTerminationSignals();
void SetTerminationWindow(win::HWND window);

}  // namespace Lumvik
