/*
 * Finds other programs' windows and acts on them through window messages and focus. A key is
 * filtered, then posted to the desktop window as a character. The dialer is searched for among the
 * enumerated windows, by program first and by child classes second, and is brought forward when
 * found. The two paths are independent, and only the key path changes the shared shell state.
 */
#include "app/window/system_windows.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/window/shell_messages.h"
#include "app/window/shell_state.h"
#include "foundation/string/bstring.h"
#include "platform/device/device_path.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"

namespace Lumvik {
namespace {

constexpr const char16_t* kDialerProgram = u"\\windows\\services.exe";

bool IsForwardedKey(std::int32_t key) {
  return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || (key >= 0x60 && key <= 0x69) || key == '*' ||
         key == '#' || key == ' ';
}

// The device path of the program that runs the window's process.
BString ProgramOf(win::HWND window) {
  win::DWORD processId = 0;
  win::GetWindowThreadProcessId(window, &processId);
  if (processId == 0) return {};
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/" + std::to_string(processId) + "/exe", error);
  // A process whose link cannot be read, such as one that has just ended, gives an empty name,
  // which FindDialer passes over.
  if (error) return {};
  const std::u16string program = device::ToDevicePath(executable).value_or(std::u16string());
  return BString(program.data(), static_cast<std::int32_t>(program.size()));
}

bool HasChildOfClass(win::HWND window, const char16_t* className) {
  return win::FindWindowEx(window, 0, className, nullptr) != 0;
}

// Enumeration callback: true moves on to the next window, false stops at the first match. `found`
// carries the address of IsDialerShowing's handle, which stays 0 when nothing matches.
bool FindDialer(win::HWND window, win::LPARAM found) {
  if (!ProgramOf(window).caselessEqual(BString(kDialerProgram))) return true;
  if (!HasChildOfClass(window, u"Dialer") || !HasChildOfClass(window, u"sbedit")) return true;
  *reinterpret_cast<win::HWND*>(found) = window;
  return false;
}

}  // namespace

void ForwardKeyToDesktop(win::UINT message, std::int32_t key, win::LPARAM lParam) {
  if (!IsForwardedKey(key)) return;
  const win::HWND desktop = win::FindWindow(kDesktopClass, nullptr);
  if (!desktop) return;
  win::PostMessage(desktop, win::WM_CHAR, static_cast<win::WPARAM>(key), lParam);
  GetShellState().keyForwarded = true;
}

bool IsDialerShowing() {
  win::HWND dialer = 0;
  win::EnumWindows(&FindDialer, reinterpret_cast<win::LPARAM>(&dialer));
  if (!dialer) return false;
  // By Windows Mobile convention, the set low bit brings the windows owned by the dialer forward
  // too.
  win::SetForegroundWindow(dialer | 1);
  return true;
}

}  // namespace Lumvik
