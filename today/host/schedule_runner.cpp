/*
 * A window-less one-second timer calls back through its thread's message loop, and each tick takes
 * the appointments due by local time and launches their programs in turn.
 */
#include "today/host/schedule_runner.h"

#include "platform/locale/system_time.h"
#include "platform/process/process.h"
#include "platform/scheduler/scheduler.h"
#include "platform/windows/timer.h"

namespace today {

namespace {

void OnTick(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) { ScheduleRunner::RunDueAppointments(); }

}  // namespace

ScheduleRunner::ScheduleRunner() : timer_(win::SetTimer(0, 0, static_cast<win::UINT>(kPeriod.count()), &OnTick)) {}

ScheduleRunner::~ScheduleRunner() {
  // Zero means no timer was started, so there is nothing to stop.
  if (timer_) win::KillTimer(0, timer_);
}

void ScheduleRunner::RunDueAppointments() {
  winlocale::SYSTEMTIME now{};
  winlocale::GetLocalTime(&now);
  for (const std::u16string& program : scheduler::TakeDueAppointments(now)) process::Launch(program, u"");
}

}  // namespace today
