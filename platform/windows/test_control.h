// The test-control face of the window layer: kept apart from the production
// face, used by tests only.
//
// Stand-in windows take the place of the platform's own windows ("HHTaskBar",
// "DesktopExplorerWindow", "Dialog", "Dialer", ...). They record every
// message posted or sent to them the moment it arrives, from any thread, so a
// test can read them without running a loop. Thread-safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/windows/types.h"

namespace win::testing {

class StandInWindow {
 public:
  // A window of `className` and `title` (parent 0: top-level), visible, owned
  // by the calling thread. It is not published to other processes.
  StandInWindow(std::u16string className, std::u16string title = u"", HWND parent = 0);
  ~StandInWindow();
  StandInWindow(const StandInWindow&) = delete;
  StandInWindow& operator=(const StandInWindow&) = delete;

  HWND Handle() const;
  // Every message received so far, in arrival order.
  std::vector<MSG> Received() const;
  // Received messages with this number.
  std::vector<MSG> Received(UINT message) const;
  void Clear();
  // What sends to the window answer (0 unless set).
  void SetSendResult(LRESULT result);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Changes a system metric (e.g. a landscape screen); ResetSystemMetrics puts
// the device's values back.
void SetSystemMetric(int index, int value);
void ResetSystemMetrics();

// Wakes every thread blocked in GetMessage so that it looks at its timers
// again; call after moving a ManualClock.
void WakeAllQueues();

}  // namespace win::testing
