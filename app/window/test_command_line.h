// The test command line: other programs (test tools) write a command line to
// HKCU "Software\Qor" "LumvikTestCommandLine"; a registry watch posts
// WM_TEST_COMMAND_LINE_CHANGED to the shell window, whose procedure reads the
// value and runs it once per change.
//
// The watch's callback runs on the registry's notifier thread and only
// posts. RunChangedTestCommandLine runs on the UI thread. The registry is
// the device's own and only programs of the same user reach it.
#pragma once

#include "foundation/log/scoped_log.h"
#include "foundation/string/bstring.h"
#include "platform/registry/registry.h"
#include "platform/windows/types.h"

namespace Lumvik {

class ICommandLineTarget;

inline constexpr const char16_t* kTestCommandLineKey = u"Software\\Qor";
inline constexpr const char16_t* kTestCommandLineValue = u"LumvikTestCommandLine";
// The longest value read, in 16-bit units with its terminator.
inline constexpr std::uint32_t kTestCommandLineCapacity = 100000;

// Posts WM_TEST_COMMAND_LINE_CHANGED to `window` on every change of the
// value while alive; closing waits for a running callback.
class TestCommandLineWatch {
 public:
  explicit TestCommandLineWatch(win::HWND window);
  ~TestCommandLineWatch();
  TestCommandLineWatch(const TestCommandLineWatch&) = delete;
  TestCommandLineWatch& operator=(const TestCommandLineWatch&) = delete;

  bool IsWatching() const { return notification_ != nullptr; }

 private:
  winreg::HREGNOTIFY notification_ = nullptr;
};

// Reads the value; when it is not empty and differs from `lastRun`, it
// becomes `lastRun` and runs. A value that cannot be read runs nothing.
void RunChangedTestCommandLine(BString& lastRun, ICommandLineTarget& target, Log::IScopedLog& log);

}  // namespace Lumvik
