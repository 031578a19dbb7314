// The shell process from its entry to its exit.
//
// RunShell is the program's main job: the single-instance rule (the named
// mutex "Lumvik"), the hand-over of a command line to a running shell
// (WM_COPYDATA, data word 1, the UTF-16 units without terminator; the second
// process then ends with 0), and for the first instance the window, the
// application and its launch, the default " --home " line, the registry
// watch on the test command line, the SIM check, the message loop and the
// ordered shut-down. Its result is the process's exit code. The script
// modules go to launch and must live until the process ends.
//
// InitInstance makes the window "Lumvik" (240 x 268 at (0, 26), or 320 x 188
// in landscape), registers the Home key, opens the navigation sensor unless
// the persistent setting "DisableNavigator" is exactly "true", switches
// tracing on unless "DisableLogging" is non-zero and crash dumps on when
// "EnableCrashDumps" is non-zero.
//
// Everything runs on the process's first thread, the UI thread.
#pragma once

#include "app/launch/script_modules.h"
#include "foundation/string/bstring.h"
#include "platform/windows/types.h"

namespace Lumvik {

inline constexpr const char16_t* kShellClassName = u"Lumvik";
inline constexpr const char16_t* kShellMutexName = u"Lumvik";
inline constexpr const char16_t* kShellDefaultTitle = u"Start";
inline constexpr win::DWORD kShellWindowExStyle = 0x4;
inline constexpr win::DWORD kShellWindowStyle = 0x80010000;
inline constexpr int kShellWindowTop = 26;
inline constexpr win::DWORD kHomeKeyMessage = 0x18E95;

int RunShell(const BString& commandLine, int showCommand, const ScriptModules& modules);

// False when the window or the application could not be made, or a shell
// window already exists (it is brought to the front).
bool InitInstance(win::HINSTANCE instance, int showCommand);

// HKCU "ControlPanel\Keybd\ChangeHomeByPostMessage" value `className` = the Home key message.
void RegisterHomeButton(const char16_t* className);

// Hands `commandLine` to the window of the running shell; false when there
// is none. An empty line is not sent.
bool ForwardCommandLine(const BString& commandLine);

}  // namespace Lumvik
