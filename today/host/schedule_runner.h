// Starts programs when their appointment with the scheduler comes due, as the
// phone's scheduler does: once a second (a timer of the thread that made the
// runner, so that thread's message loop drives it, and a ManualClock in
// tests) it takes the due appointments off the schedule and starts each
// program with an empty command line. An appointment runs once; a program
// that wants to run again makes a new one. Lives on one thread.
#pragma once

#include <chrono>

#include "platform/windows/types.h"

namespace today {

class ScheduleRunner {
 public:
  static constexpr std::chrono::milliseconds kPeriod{1000};

  ScheduleRunner();
  ~ScheduleRunner();
  ScheduleRunner(const ScheduleRunner&) = delete;
  ScheduleRunner& operator=(const ScheduleRunner&) = delete;

  // Starts every program whose appointment is due by the local time now.
  static void RunDueAppointments();

 private:
  win::UINT_PTR timer_ = 0;
};

}  // namespace today
