#include "app/main/termination_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <cstdlib>
#include <thread>

#include "foundation/shell/shell_close_guard.h"
#include "platform/windows/queue.h"

namespace Lumvik {

namespace {

std::atomic<win::HWND> closeWindow{0};

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// The first signal asks the window to close; a second one (the shell did not
// close, or is hung) ends the process at once.
void WaitForSignals() {
  const sigset_t set = TerminationSet();
  bool closeAsked = false;
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    const win::HWND window = closeWindow.load();
    if (closeAsked || !window ||
        !win::PostMessage(window, win::WM_CLOSE, ShellCloseGuard::kWParam, ShellCloseGuard::kLParam)) {
      std::_Exit(128 + signal);
    }
    closeAsked = true;
  }
}

}  // namespace

void BlockTerminationSignals() {
  const sigset_t set = TerminationSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WatchTerminationSignals() {
  static std::once_flag started;
  std::call_once(started, [] { std::thread(WaitForSignals).detach(); });
}

void SetTerminationWindow(win::HWND window) { closeWindow.store(window); }

}  // namespace Lumvik
