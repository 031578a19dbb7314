// TurnPacer: the turns a long body is written in, paced so that the UI
// thread's frames and timers keep their turns meanwhile.
//
// The UI loop draws a frame, and fires a timer, only when no posted message
// is waiting; turns that post each other back to back would hold both off
// until the body ends. So turns go posted (to the main Dispatcher, behind the
// work already waiting) for a run of at most kRunMs; the run also sets a
// thread timer of kPeriodMs, and once the run is spent the next turn waits
// for that timer. Thread timers fire only while no posted message waits, so
// the rest of the period, and any frame or timer that takes longer, goes
// first; the timer's turn starts the next run.
//
// Rules: a pacer holds at most one waiting turn; Stop (and destruction) drops
// it with the timer. When no timer can be set, turns are posted. A turn the
// pacer posts carries the caller's posting id, so cancelling that id drops it.
// UI thread only (the thread whose loop fires the timers); no locks.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/windows/types.h"

class Dispatcher;

namespace Lumvik::Services::HTTP {

class TurnPacer {
 public:
  static constexpr std::uint32_t kPeriodMs = 10;
  static constexpr std::uint32_t kRunMs = 8;

  TurnPacer() = default;
  ~TurnPacer();
  TurnPacer(const TurnPacer&) = delete;
  TurnPacer& operator=(const TurnPacer&) = delete;

  // Runs `turn` on a later turn of the UI thread: posted on `dispatcher`
  // under `postingId` while the run lasts, else when the run's timer fires.
  void Schedule(Dispatcher& dispatcher, std::int32_t postingId, std::function<void()> turn);
  // Drops a waiting turn and the timer.
  void Stop();

 private:
  static void TimerFired(win::HWND window, win::UINT message, win::UINT_PTR timerId, win::DWORD tickCount);
  void StartRun();
  void StopTimer();

  win::UINT_PTR m_Timer = 0;  // set by the current run; 0 when none is
  std::uint32_t m_RunStart = 0;
  std::function<void()> m_Waiting;  // the turn the timer runs
};

}  // namespace Lumvik::Services::HTTP
