// Test face of the power stand-in (never called by the system itself): turns
// the backlight and sends power broadcasts. Thread-safe.
#pragma once

#include <chrono>

#include "platform/power/power.h"

namespace power::testing {

// The state GetDevicePower reports for "BKL1:" from now on.
void SetBacklight(DevicePowerState state);
// Sends a PBT_TRANSITION broadcast to every queue that asked for it.
void PushPowerTransition();
// Waits (at most `limit`) until a reader is blocked on a queue without a
// time-out; true when one is.
bool WaitUntilReaderBlocked(std::chrono::milliseconds limit);
// Backlight D0; queues and registrations are closed.
void Reset();

}  // namespace power::testing
