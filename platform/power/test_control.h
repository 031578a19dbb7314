// Test face of the power stand-in (never called by the system itself): turns
// the backlight and sends power broadcasts. Thread-safe.
#pragma once

#include <chrono>
#include <string>

#include "platform/power/power.h"

namespace power::testing {

// The state GetDevicePower reports for "BKL1:" from now on.
void SetBacklight(DevicePowerState state);
// Sends a PBT_TRANSITION broadcast to every queue that asked for it.
void PushPowerTransition();
// Waits (at most `limit`) until a reader is blocked on a queue without a
// time-out; true when one is.
bool WaitUntilReaderBlocked(std::chrono::milliseconds limit);
// The name GetSystemPowerState reports from now on, in every process using
// the current device root (the device root's state file is replaced whole).
void SetSystemPowerState(std::u16string name);
// How many unattended-mode requests are in force (entered minus left).
int UnattendedModeDepth();
// Backlight D0, system state "on" (the state file is removed), unattended mode
// left; queues and registrations are closed.
void Reset();

}  // namespace power::testing
