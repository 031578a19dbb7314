/*
 * Connects running timer objects with the thread timers of Windows. Start files the object in a
 * process-wide table under the id from SetTimer, TimerProc finds it there and fires it, and Stop
 * removes both. An id of 0 marks a stopped timer.
 */
#include "foundation/timer/timer.h"

#include <stdexcept>
#include <unordered_map>

#include "platform/windows/timer.h"

namespace calvane {

namespace {

std::unordered_map<win::UINT_PTR, timer*>& RunningTimers() {
  static std::unordered_map<win::UINT_PTR, timer*> table;
  return table;
}

}  // namespace

timer::timer(std::int32_t interval) : m_interval(interval) { Start(); }

timer::timer(std::int32_t interval, LuaObject context) : m_interval(interval), m_context(std::move(context)) {
  Start();
}

timer::~timer() { Stop(); }

std::uint32_t timer::PeriodOf(std::int32_t interval) {
  if (interval < 0) interval = 0;
  // 65536 gives 1000 and 32768 gives 500.
  return static_cast<std::uint32_t>(static_cast<float>(interval) * (1.0f / 65536.0f) * 1000.0f);
}

void timer::Start() {
  if (m_timerId != 0) return;
  win::UINT_PTR id = win::SetTimer(0, 0, PeriodOf(m_interval), &timer::TimerProc);
  if (id == 0) throw std::runtime_error("SetTimer returned an error.");
  RunningTimers()[id] = this;
  m_timerId = id;
}

void timer::Stop() {
  if (m_timerId == 0) return;
  win::KillTimer(0, m_timerId);
  // Erased before the id is cleared, since the id is the key.
  RunningTimers().erase(m_timerId);
  m_timerId = 0;
}

void timer::SetInterval(std::int32_t interval) {
  m_interval = interval;
  if (m_timerId == 0) return;
  Stop();
  Start();
}

void timer::TimerProc(win::HWND, win::UINT, win::UINT_PTR timerId, win::DWORD) {
  auto found = RunningTimers().find(timerId);
  if (found == RunningTimers().end()) return;
  timer* fired = found->second;
  // Copied first, because a handler may destroy the timer and its m_context.
  LuaObject context = fired->m_context;
  // The event stops its walk at once if a handler destroys the timer.
  fired->Invoke(fired, context);
}

}  // namespace calvane
