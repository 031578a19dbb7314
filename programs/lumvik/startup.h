// The shell process from its entry to its exit.
//
// RunShell is the program's main job: the single-instance rule (the named
// mutex "Lumvik"), the hand-over of a command line to a running shell
// (WM_COPYDATA, data word 1, the UTF-16 units without terminator), and for
// the first instance the window, the application and its launch, the
// default " --home " line, the registry watch on the test command line, the
// SIM check, the message loop and the ordered shut-down. The script modules
// go to launch and must live until the process ends; those it starts (the
// image loader pool and the icon thread among them) stop after the loop
// ends, and then the movies close (Application::CloseMovies), so what page
// scripts keep goes before RunShell returns. Its result is the process's
// exit code.
//
// A second start waits, bounded, for the running shell: for its window to
// appear (it may still be starting) and for its answer. It ends with 0 once
// the shell has taken the line (or when there is none to hand over), and
// otherwise with kHandOverFailedExitCode and the reason on stderr, so a
// command is never lost silently. A runtime folder that is not private to
// the user (platform/windows/remote.h) ends the process at once with
// kRuntimeFolderRefusedExitCode: a shell that nobody could reach must not run.
// A first start without its device root ends with kNoDeviceRootExitCode and
// the reason on stderr; other start-up failures end in the crash handler
// (app/crash/crash_handler.h), which logs and prints their text. While the
// first instance runs, its log goes to the shell's log file and its warnings
// and errors also to stderr (foundation/log/shell_log.h). A registry that
// another process holds locked does not hold start-up up: its registry calls,
// until the first page has come in, wait about three seconds in all, then the
// shell starts with default values and says so on stderr and in its log
// ("lumvikmain", level 2).
//
// InitInstance makes the window "Lumvik" (240 x 268 at (0, 26), or 320 x 188
// in landscape), registers the Home key, opens the navigation sensor unless
// the persistent setting "DisableNavigator" is exactly "true", switches
// tracing on unless "DisableLogging" is non-zero and crash dumps on when
// "EnableCrashDumps" is non-zero.
//
// Everything runs on the process's first thread, the UI thread.
#pragma once

#include <chrono>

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

inline constexpr int kHandOverFailedExitCode = 1;
inline constexpr int kRuntimeFolderRefusedExitCode = 1;
inline constexpr int kNoDeviceRootExitCode = 1;

int RunShell(const BString& commandLine, int showCommand, const ScriptModules& modules);

// How long a second start waits for the running shell. Its answer may take
// as long as a script call may run on its UI thread, and more.
struct HandOverLimits {
  std::chrono::milliseconds windowWait{15000};
  std::chrono::milliseconds replyWait{15000};
};

// A second start's hand-over: the process exit code as above.
int HandOverCommandLine(const BString& commandLine, const HandOverLimits& limits);

// False when the window or the application could not be made, or a shell
// window already exists (it is brought to the front).
bool InitInstance(win::HINSTANCE instance, int showCommand);

// HKCU "ControlPanel\Keybd\ChangeHomeByPostMessage" value `className` = the Home key message.
void RegisterHomeButton(const char16_t* className);

// Hands `commandLine` to the window of the running shell; false when there
// is none. An empty line is not sent.
bool ForwardCommandLine(const BString& commandLine);

}  // namespace Lumvik
