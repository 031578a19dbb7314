// Lumvik::Services::Navigator::Navigator: the shell's service for the phone's
// navigation sensor (a touch-sensitive ring and pad).
//
// The sensor's driver posts its own messages to the shell window (wheel,
// wheel end, slides, slide end, buttons); the window procedure hands them
// here, and the navigator turns them into events: OnWheel and OnWheelEnd
// with a WheelEvent record, one OnSwipe* per slide gesture, and button
// events that the application answers with movie keys. SetMode chooses which
// gestures the sensor reports (through QorNavSetMode).
//
// Owned by the application, which also connects its handlers. Handlers run in
// connection order; a handler that consumes an input sets the out-parameter
// flag. UI thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "foundation/script/event.h"
#include "foundation/script/out_param.h"
#include "platform/windows/types.h"

namespace Lumvik::Services::Navigator {

enum WheelDirection : std::int32_t { Clockwise = 0, CounterClockwise = 1 };

struct WheelEvent {
  std::int32_t direction;  // a WheelDirection
  std::int32_t speed;
  std::int32_t startPosition;
  std::int32_t currentPosition;
  std::uint16_t totalMovement;
};

// The gestures a script asks for; may be combined, except swipes with the wheel.
enum NavigatorMode : std::int32_t { VerticalSwipe = 1, HorizontalSwipe = 2, Wheel = 4 };

// The sensor driver's window messages.
inline constexpr win::UINT WM_NAV_WHEEL = 1224;
inline constexpr win::UINT WM_NAV_WHEEL_END = 1225;
inline constexpr win::UINT WM_NAV_SLIDE = 1230;
inline constexpr win::UINT WM_NAV_SLIDE_END = 1231;
inline constexpr win::UINT WM_NAV_BUTTON = 1232;

// The bits of the mode word the driver understands.
inline constexpr std::uint32_t kModeWordBase = 32;
inline constexpr std::uint32_t kModeWordVerticalSwipe = 64;
inline constexpr std::uint32_t kModeWordHorizontalSwipe = 128;
inline constexpr std::uint32_t kModeWordWheel = 4;

// The record of a wheel message: wParam bits 0-7 speed, 8-15 direction code
// (8 clockwise); lParam bits 0-7 start, 8-15 current position, 16-31 movement.
WheelEvent DecodeWheelMessage(win::WPARAM wParam, win::LPARAM lParam);

class Navigator {
 public:
  using HandledFlag = out_param<bool>;

  explicit Navigator(boost::intrusive_ptr<Log::IScopedLog> log);
  Navigator(const Navigator&) = delete;
  Navigator& operator=(const Navigator&) = delete;

  calvane::event<void(WheelEvent)> OnWheel;
  calvane::event<void(WheelEvent)> OnWheelEnd;
  calvane::event<void(HandledFlag)> OnSwipeUp;
  calvane::event<void(HandledFlag)> OnSwipeDown;
  calvane::event<void(HandledFlag)> OnSwipeLeft;
  calvane::event<void(HandledFlag)> OnSwipeRight;
  // (key code, handled): for the application only.
  calvane::event<void(std::int32_t, HandledFlag)> OnButtonDown;
  calvane::event<void(std::int32_t, HandledFlag)> OnButtonUp;

  // The window the sensor was opened for; SetMode needs it.
  void SetHWND(win::HWND window) { window_ = window; }
  win::HWND GetHWND() const { return window_; }

  // Sends the mode word of a script mode to the sensor; refuses (with a log
  // line at level 3) mode 0, swipes together with the wheel, and any mode
  // before the window is known.
  void SetMode(std::int32_t mode);
  // The word of the last SetMode the driver accepted; 0 before.
  std::uint32_t GetModeWord() const { return modeWord_; }

  void OnWMWheel(win::WPARAM wParam, win::LPARAM lParam);
  void OnWMWheelEnd(win::WPARAM wParam, win::LPARAM lParam);
  // Fires one swipe event per slide gesture: later slides are ignored until OnWMSlideEnd.
  void OnWMSlide(win::WPARAM wParam, win::LPARAM lParam);
  void OnWMSlideEnd();
  bool IsSlideBusy() const { return slideBusy_; }
  // wParam 1 down, 2 up; lParam the key. True when a handler consumed it.
  bool OnWMButton(win::WPARAM wParam, win::LPARAM lParam);

  Log::IScopedLog& GetLog() const { return *log_; }

 private:
  void FireWheel(calvane::event<void(WheelEvent)>& event, const char16_t* name, win::WPARAM wParam, win::LPARAM lParam);

  boost::intrusive_ptr<Log::IScopedLog> log_;
  bool slideBusy_ = false;
  win::HWND window_ = 0;
  std::uint32_t modeWord_ = 0;
};

}  // namespace Lumvik::Services::Navigator

template <>
struct calvane::ScriptType<Lumvik::Services::Navigator::WheelEvent>
    : calvane::ScriptTypeSlot<Lumvik::Services::Navigator::WheelEvent> {};
