// Thread timers.
//
// A timer belongs to the thread that set it and fires only when that thread's
// loop asks for a message (GetMessage/PeekMessage): then a due timer yields
// one WM_TIMER (wParam the id, lParam the callback) and its next tick is one
// period after that moment. Ticks missed while the loop was busy are not
// stacked: at most one is pending per timer. Due times follow
// sysclock::GetTickCount, so a ManualClock in tests drives them.
#pragma once

#include "platform/windows/types.h"

namespace win {

// The shortest period; shorter ones (including 0) are raised to it.
inline constexpr UINT USER_TIMER_MINIMUM = 10;

// With window 0: makes a new timer of the calling thread with a fresh id
// (never 0; `timerId` is ignored) and returns that id. With a window of the
// calling thread: sets or replaces the timer `timerId` of that window and
// returns `timerId`. `callback` may be null (WM_TIMER then goes to the
// window's procedure). Returns 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT milliseconds, TIMERPROC callback);
// Removes the timer; false when there is no such timer.
bool KillTimer(HWND window, UINT_PTR timerId);

}  // namespace win
