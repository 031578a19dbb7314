// The shell window's procedure: every input and every request from outside
// the process arrives here.
//
// HandleShellWindowMessage is the first stage (menu bar, activation, setting
// changes, soft-key commands); MainWindowProc runs it and then its own table:
// keys, touches and sensor messages go to the application, its flick
// detector, navigator and movie; command lines (WM_COPYDATA and the test
// command line) run; the liveness ping is answered; WM_CLOSE is obeyed only
// with the ShellCloseGuard pair. Once the application's quit flag is set, any
// message (but the ping and an ignored WM_CLOSE) posts WM_QUIT.
//
// WM_COPYDATA from another process reaches this procedure only from a peer of
// the same user (the window layer refuses others). UI thread only; the
// application must exist.
#pragma once

#include "platform/windows/types.h"

namespace Lumvik {

win::LRESULT MainWindowProc(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// True when the message was handled; MainWindowProc then answers 0.
bool HandleShellWindowMessage(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

}  // namespace Lumvik
