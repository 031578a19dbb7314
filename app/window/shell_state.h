// The shell process's window-side values: what start-up, the window
// procedure and the render loop share (one instance, never freed).
//
// Start-up fills the instance, the main window, the registered message
// numbers (RegisterShellMessages) and the power queue; the window procedure
// keeps the menu bar, the activation record and the flags; the render loop
// clears the key-forwarded flag. UI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/string/bstring.h"
#include "platform/power/power.h"
#include "platform/windows/types.h"

namespace Lumvik {

struct ShellState {
  win::HINSTANCE instance = nullptr;
  win::HWND mainWindow = 0;
  win::HWND menuBar = 0;
  win::UINT appNotifyMessage = 0;  // "SHWMAppNotify"
  win::UINT pingMessage = 0;       // "WMLumvikAppPing"
  // The shell library's activation state; the first word is its size (12).
  std::array<std::uint32_t, 3> activation{};
  bool windowActive = false;
  bool keyForwarded = false;  // a key went to the desktop window
  power::Handle powerQueue = nullptr;
  BString lastTestCommandLine;
};

ShellState& GetShellState();

// Registers "SHWMAppNotify" and "WMLumvikAppPing" and keeps their numbers.
void RegisterShellMessages();

}  // namespace Lumvik
