// The shell window's own message numbers, its registered message names and
// the menu bar's commands. Constants only.
#pragma once

#include "molvo/render_request.h"
#include "platform/windows/types.h"

namespace Lumvik {

inline constexpr win::UINT WM_RENDER_REQUEST = molvo::kRenderRequestMessage;
inline constexpr win::UINT WM_SIM_CHECK = 1444;
inline constexpr win::UINT WM_TEST_COMMAND_LINE_CHANGED = 0x18E94;
inline constexpr win::UINT WM_HOME_KEY = 0x18E95;
inline constexpr win::UINT WM_RESTORE_FOREGROUND = 0x18E96;
// Sent to the task bar "HHTaskBar" when the shell comes to the front.
inline constexpr win::UINT kTaskBarShellActive = 1155;

// Render request flags (wParam of WM_RENDER_REQUEST).
inline constexpr win::WPARAM kRenderOnceFlag = 0x1;
inline constexpr win::WPARAM kRenderAlwaysFlag = 0x2;

// Menu-bar commands of the left and right soft keys.
inline constexpr win::WORD kLeftSoftkeyCommand = 40000;
inline constexpr win::WORD kRightSoftkeyCommand = 40001;

inline constexpr const char16_t* kAppNotifyMessageName = u"SHWMAppNotify";
inline constexpr const char16_t* kAppPingMessageName = u"WMLumvikAppPing";

inline constexpr const char16_t* kTaskBarClass = u"HHTaskBar";
inline constexpr const char16_t* kDesktopClass = u"DesktopExplorerWindow";

}  // namespace Lumvik
