// lumvik-today-host: runs the Today screen with the LumvikToday item on the
// device root ($LUMVIK_DEVICE_ROOT, else the demo device). SIGTERM or SIGINT
// unloads the item and ends the host; the shell keeps running.
#include <signal.h>

#include <thread>

#include "platform/process/process.h"
#include "platform/windows/queue.h"
#include "today/host/boot_readiness.h"
#include "today/host/today_screen_window.h"

namespace {

// Blocks the termination signals in every thread; a watcher turns them into WM_CLOSE.
sigset_t TerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

}  // namespace

int main() {
  const sigset_t signals = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  process::MapProgram(u"\\windows\\lumvik.exe", {LUMVIK_SHELL_PROGRAM});
  process::MapProgram(u"\\windows\\LumvikActivateToday.exe", {LUMVIK_ACTIVATE_TODAY_PROGRAM});

  today::BootReadiness readiness;
  today::TodayScreenWindow screen(LUMVIK_TODAY_LIBRARY);
  const win::HWND window = screen.Handle();
  if (!window) return 1;
  std::thread([signals, window] {
    int signal = 0;
    sigwait(&signals, &signal);
    win::PostMessage(window, win::WM_CLOSE, 0, 0);
  }).detach();

  screen.ReloadItems();
  win::MSG message{};
  while (win::GetMessage(&message, 0, 0, 0)) {
    win::TranslateMessage(&message);
    win::DispatchMessage(&message);
  }
  return 0;
}
