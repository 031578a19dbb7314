#include "platform/windows/termination_signals.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/windows/queue.h"
#include "platform/windows/remote.h"

namespace win {

namespace {

struct CloseTarget {
  HWND window = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
std::mutex targetLock;
CloseTarget target;

CloseTarget Target() {
  std::lock_guard guard(targetLock);
  return target;
}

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
    const CloseTarget close = Target();
    if (closeAsked || !close.window || !PostMessage(close.window, WM_CLOSE, close.wParam, close.lParam)) {
      remote::RemovePublishedSockets();  // _Exit runs no exit steps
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

void SetTerminationWindow(HWND window, WPARAM wParam, LPARAM lParam) {
  std::lock_guard guard(targetLock);
  target = {window, wParam, lParam};
}

}  // namespace win
