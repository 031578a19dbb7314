#include "services/http/turn_pacer.h"

#include <unordered_map>
#include <utility>

#include "foundation/dispatch/dispatcher.h"
#include "platform/clock/clock.h"
#include "platform/windows/timer.h"

namespace Lumvik::Services::HTTP {

namespace {

// The pacers whose run has a timer, by that timer.
std::unordered_map<win::UINT_PTR, TurnPacer*>& TimedPacers() {
  static std::unordered_map<win::UINT_PTR, TurnPacer*> table;
  return table;
}

}  // namespace

TurnPacer::~TurnPacer() { Stop(); }

void TurnPacer::Schedule(Dispatcher& dispatcher, std::int32_t postingId, std::function<void()> turn) {
  if (m_Timer == 0) StartRun();
  if (m_Timer != 0 && sysclock::GetTickCount() - m_RunStart >= kRunMs) {
    m_Waiting = std::move(turn);
    return;
  }
  dispatcher.Post(postingId, std::move(turn));
}

void TurnPacer::Stop() {
  m_Waiting = nullptr;
  StopTimer();
}

void TurnPacer::StartRun() {
  m_RunStart = sysclock::GetTickCount();
  m_Timer = win::SetTimer(0, 0, kPeriodMs, &TurnPacer::TimerFired);
  if (m_Timer != 0) TimedPacers()[m_Timer] = this;
}

void TurnPacer::StopTimer() {
  if (m_Timer == 0) return;
  win::KillTimer(0, m_Timer);
  TimedPacers().erase(m_Timer);
  m_Timer = 0;
}

// The run's period is over: a waiting turn starts the next run. A timer
// that finds no turn waiting (the body waits for the network) just ends.
void TurnPacer::TimerFired(win::HWND, win::UINT, win::UINT_PTR timerId, win::DWORD) {
  const auto found = TimedPacers().find(timerId);
  if (found == TimedPacers().end()) return;
  TurnPacer& pacer = *found->second;
  pacer.StopTimer();
  std::function<void()> turn = std::exchange(pacer.m_Waiting, nullptr);
  if (!turn) return;
  pacer.StartRun();
  turn();
}

}  // namespace Lumvik::Services::HTTP
