// The periodic timer of the shell.
//
// A `calvane::timer` is an event of (timer, context): each time its interval
// elapses, every connected handler (native or Lua, through the OnElapsed
// face) gets the timer and the context value. It rests on a thread timer of
// the UI thread, so firings arrive only while that thread's message loop runs.
//
// The interval is raw 16.16 seconds (65536 is one second) and is read only by
// Start: a negative interval counts as 0, and the platform raises periods
// shorter than 10 ms to 10 ms, so a timer can never spin. A timer keeps
// running after firing; a handler that wants one shot calls Stop. A handler
// may stop or destroy its own timer: the firing then ends without touching it.
// Script handlers get the timer watched through its life token (Watchable):
// one kept after the timer's script object was collected reads as gone.
//
// UI thread only; no locks.
#pragma once

#include <cstdint>

#include "foundation/script/event.h"
#include "foundation/script/lua_object.h"
#include "foundation/script/script_object.h"
#include "platform/windows/types.h"

namespace calvane {

class timer;

template <>
struct ScriptType<timer> : ScriptTypeSlot<timer> {};

class timer : public event<void(timer*, LuaObject)>, public Watchable {
 public:
  // Both constructors start the timer; they throw std::runtime_error
  // ("SetTimer returned an error.") when the system refuses it.
  explicit timer(std::int32_t interval);
  timer(std::int32_t interval, LuaObject context);
  ~timer() override;

  // Starts a stopped timer; nothing on a running one.
  void Start();
  // Stops a running timer; nothing on a stopped one.
  void Stop();
  bool IsRunning() const { return m_timerId != 0; }

  std::int32_t GetInterval() const { return m_interval; }
  // Stores the interval; a running timer restarts with it at once.
  void SetInterval(std::int32_t interval);

  LuaObject GetContext() const { return m_context; }
  void SetContext(LuaObject context) { m_context = std::move(context); }

  // The callback of every timer of the process: fires the timer with `timerId`;
  // an id no longer running is ignored.
  static void TimerProc(win::HWND window, win::UINT message, win::UINT_PTR timerId, win::DWORD time);

  // The period Start asks for: the interval in milliseconds, truncated.
  static std::uint32_t PeriodOf(std::int32_t interval);

 private:
  win::UINT_PTR m_timerId = 0;
  std::int32_t m_interval;
  LuaObject m_context;
};

}  // namespace calvane
