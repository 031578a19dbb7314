// What the phone shows once it has booted, made by the Today host for the
// items it loads: the named events "SYSTEM/ShellAPIReady" and "All_Awake"
// set, the key HKLM "SYSTEM\Shell\Booted", and the program-manager window
// "Refrex.MainWnd" (owned by the calling thread, destroyed with this object),
// and the desktop library "LumvikDesktop" installed (our own stand-in, mapped
// in the library table while this object lives).
#pragma once

#include <memory>

#include "platform/events/event.h"
#include "platform/windows/types.h"

namespace today {

class BootReadiness {
 public:
  BootReadiness();
  ~BootReadiness();
  BootReadiness(const BootReadiness&) = delete;
  BootReadiness& operator=(const BootReadiness&) = delete;

 private:
  std::unique_ptr<events::Event> shellApiReady_;
  std::unique_ptr<events::Event> allAwake_;
  win::HWND programManager_ = 0;
};

}  // namespace today
