// The shell's dealings with other programs' windows: handing unconsumed keys
// to the desktop window, and noticing the phone dialer in front.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "platform/windows/types.h"

namespace Lumvik {

// For letters, digits, numeric-pad keys, '*', '#' and space only: posts
// WM_CHAR (key, lParam) to "DesktopExplorerWindow" when it exists and sets
// the key-forwarded flag. `message` is the message the key came with.
void ForwardKeyToDesktop(win::UINT message, std::int32_t key, win::LPARAM lParam);

// True when a window of the system's "\windows\services.exe" has children of
// the classes "Dialer" and "sbedit"; that window is then brought to the front.
bool IsDialerShowing();

}  // namespace Lumvik
