// SIGTERM and SIGINT close a program the way a user would: by a WM_CLOSE
// (with the parameters the window asks for, such as the shell's close
// guard) to its main window, so its loop ends and the shut-down runs in order.
//
// BlockTerminationSignals must run first in main, before any thread exists,
// so that every thread inherits the mask; a watcher thread then waits for
// the signals (sigwait) and posts the close to the window given to
// WatchTerminationSignals. A signal before the window exists, and a second
// signal after the close was asked for (a hung shell), end the process at
// once with status 128 + signal, its window sockets removed (remote.h).
#pragma once

#include "platform/windows/types.h"

namespace win {

void BlockTerminationSignals();
// Starts the watcher (once); `window` may be set later with SetTerminationWindow.
void WatchTerminationSignals();
// The window that receives WM_CLOSE with these parameters.
void SetTerminationWindow(HWND window, WPARAM wParam = 0, LPARAM lParam = 0);

}  // namespace win
