// LumvikActivateToday's work. Started with "-t" (by the Today item) it only
// schedules itself for the next midnight. Started by the scheduler it also
// closes the shell when the device has just woken up for that appointment
// (system power state "resuming"): "LastLaunch" is zeroed first, so that the
// Today item restarts the shell at once and records a fresh launch. Every
// step that fails is skipped. Runs on one thread, inside unattended mode.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "platform/locale/system_time.h"

namespace today {

struct ActivateTiming {
  // How long the shell gets to end after the guarded close before it is terminated.
  std::chrono::milliseconds closeWait{5000};
  // The pause after closing, which gives the Today item time to start the shell again.
  std::chrono::milliseconds settle{5000};
  std::function<void(std::chrono::milliseconds)> sleep;  // null: the thread sleeps
};

// The whole program: returns its exit code (always 0).
int RunActivateToday(std::u16string_view commandLine, const ActivateTiming& timing = {});

// The start of the day after `localNow` (00:00:00.000), as the scheduler gets it.
winlocale::SYSTEMTIME NextMidnight(const winlocale::SYSTEMTIME& localNow);
// Registers this program with the scheduler for the next midnight.
void ScheduleNextMidnight();

}  // namespace today
