/*
 * Turns changes of a registry value into command-line runs. The watch only posts a message; the
 * value itself is read later, when RunChangedTestCommandLine is called. Several quick changes can
 * therefore end in one run of the newest text.
 */
#include "app/window/test_command_line.h"

#include <string>

#include "app/commandline/command_line.h"
#include "app/window/shell_messages.h"
#include "platform/windows/queue.h"

namespace Lumvik {
namespace {

void PostChange(winreg::HREGNOTIFY, std::uintptr_t window, const void*, std::uint32_t) {
  win::PostMessage(static_cast<win::HWND>(window), WM_TEST_COMMAND_LINE_CHANGED, 0, 0);
}

}  // namespace

TestCommandLineWatch::TestCommandLineWatch(win::HWND window) {
  if (winreg::RegistryNotifyCallback(winreg::HKEY_CURRENT_USER, kTestCommandLineKey, kTestCommandLineValue, &PostChange,
                                     window, nullptr, &notification_) != winreg::S_OK) {
    // Null marks a failed registration: IsWatching is then false and the destructor closes
    // nothing.
    notification_ = nullptr;
  }
}

TestCommandLineWatch::~TestCommandLineWatch() {
  if (notification_) winreg::RegistryCloseNotification(notification_);
}

void RunChangedTestCommandLine(BString& lastRun, ICommandLineTarget& target, Log::IScopedLog& log) {
  std::u16string buffer(kTestCommandLineCapacity, u'\0');
  if (winreg::RegistryGetString(winreg::HKEY_CURRENT_USER, kTestCommandLineKey, kTestCommandLineValue, buffer.data(),
                                kTestCommandLineCapacity) != winreg::S_OK) {
    return;
  }
  // Built from the C string, so the length ends at the first terminator and not at the buffer's
  // 100000 units.
  const BString line(buffer.c_str());
  if (line.length() == 0 || line == lastRun) return;
  // Stored before the run, so a repeated notification for the same text finds it equal and runs
  // nothing.
  lastRun = line;
  ProcessCommandLine(line, target, log);
}

}  // namespace Lumvik
