/*
 * Turns raw sensor messages into typed events and sends the chosen gesture set to the driver.
 * Wheel messages are stateless: both kinds go through FireWheel, which decodes and raises the
 * event it was given. Slides share slideBusy_, which drops further slides until the slide-end
 * message clears it. SetMode depends on the window, so SetHWND has to come first, and it leaves
 * the last accepted word for GetModeWord.
 */
#include "app/navigator/navigator.h"

#include <utility>

#include "qorapi/qorapi.h"

namespace Lumvik::Services::Navigator {

namespace {

constexpr std::uint32_t kClockwiseCode = 8;
constexpr std::int32_t kDebugLevel = 0;
constexpr std::int32_t kWarningLevel = 2;
constexpr std::int32_t kErrorLevel = 3;

enum SlideDirection : std::uint32_t { SlideRight = 0, SlideDown = 2, SlideLeft = 4, SlideUp = 6 };
enum ButtonAction : win::WPARAM { ButtonDown = 1, ButtonUp = 2 };

std::uint32_t Byte(std::uintptr_t word, int index) { return static_cast<std::uint32_t>((word >> (8 * index)) & 0xFF); }

}  // namespace

// With wParam 0x0805 the direction byte is 8, so Clockwise, and the speed is 5; any other
// direction code counts as CounterClockwise. With lParam 0x00123C14 the start is 20, the current
// position 60 and the movement 18.
WheelEvent DecodeWheelMessage(win::WPARAM wParam, win::LPARAM lParam) {
  // Unsigned, so the shifts bring in zeros even when lParam is negative.
  const auto packed = static_cast<std::uintptr_t>(lParam);
  return WheelEvent{
      Byte(wParam, 1) == kClockwiseCode ? Clockwise : CounterClockwise,
      static_cast<std::int32_t>(Byte(wParam, 0)),
      static_cast<std::int32_t>(Byte(packed, 0)),
      static_cast<std::int32_t>(Byte(packed, 1)),
      static_cast<std::uint16_t>((packed >> 16) & 0xFFFF),
  };
}

Navigator::Navigator(boost::intrusive_ptr<Log::IScopedLog> log) : log_(std::move(log)) {}

// The first refusal that applies wins: mode 0 without a window logs the mode 0 text. A refused
// call leaves both the sensor and modeWord_ as they were.
void Navigator::SetMode(std::int32_t mode) {
  const bool swipes = (mode & (VerticalSwipe | HorizontalSwipe)) != 0;
  const char16_t* refusal = nullptr;
  if (mode == 0) {
    refusal = u"Cannot disable Navigator this way for now.";
  } else if (swipes && (mode & Wheel)) {
    refusal = u"Cannot enable slide and wheel at the same time.";
  } else if (!window_) {
    refusal = u"Calling SetMode before hWnd is initialized with SetHWND()";
  }
  if (refusal) {
    if (log_->IsEnabled(kErrorLevel)) *log_->CreateStream(kErrorLevel) << refusal;
    return;
  }
  // Each part is a separate bit added at most once, so the sums act like an OR: both swipes give
  // 32 + 64 + 128 = 224, the wheel alone 32 + 4 = 36.
  std::uint32_t word = kModeWordBase;
  if (mode & VerticalSwipe) word += kModeWordVerticalSwipe;
  if (mode & HorizontalSwipe) word += kModeWordHorizontalSwipe;
  if (mode & Wheel) word += kModeWordWheel;
  // Stored only on success, so GetModeWord keeps the previous word when the driver refuses.
  if (QorNavSetMode(window_, word)) modeWord_ = word;
}

void Navigator::FireWheel(calvane::event<void(WheelEvent)>& event, const char16_t* name, win::WPARAM wParam,
                          win::LPARAM lParam) {
  if (log_->IsEnabled(kDebugLevel)) *log_->CreateStream(kDebugLevel) << name;
  event.Invoke(DecodeWheelMessage(wParam, lParam));
}

void Navigator::OnWMWheel(win::WPARAM wParam, win::LPARAM lParam) { FireWheel(OnWheel, u"OnWMWheel", wParam, lParam); }

void Navigator::OnWMWheelEnd(win::WPARAM wParam, win::LPARAM lParam) {
  FireWheel(OnWheelEnd, u"OnWMWheelEnd", wParam, lParam);
}

void Navigator::OnWMSlide(win::WPARAM wParam, win::LPARAM) {
  if (slideBusy_) {
    if (log_->IsEnabled(kDebugLevel))
      *log_->CreateStream(kDebugLevel) << u"OnWMSlide - blocking to avoid multiple slide message";
    return;
  }
  // Set before the handlers run, so a slide that arrives while one is still working is dropped
  // too.
  slideBusy_ = true;
  bool handled = false;
  const std::uint32_t direction = Byte(wParam, 1);
  calvane::event<void(HandledFlag)>* event = nullptr;
  const char16_t* name = nullptr;
  switch (direction) {
    case SlideRight:
      event = &OnSwipeRight;
      name = u"Slide Right";
      break;
    case SlideDown:
      event = &OnSwipeDown;
      name = u"Slide Down";
      break;
    case SlideLeft:
      event = &OnSwipeLeft;
      name = u"Slide Left";
      break;
    case SlideUp:
      event = &OnSwipeUp;
      name = u"Slide Up";
      break;
    default:
      if (log_->IsEnabled(kWarningLevel))
        *log_->CreateStream(kWarningLevel) << u"Slide with unknown direction: " << direction;
      return;
  }
  if (log_->IsEnabled(kDebugLevel)) *log_->CreateStream(kDebugLevel) << name;
  event->Invoke(HandledFlag(handled));
}

void Navigator::OnWMSlideEnd() {
  if (log_->IsEnabled(kDebugLevel)) *log_->CreateStream(kDebugLevel) << u"OnWMSlideEnd";
  slideBusy_ = false;
}

// Handlers write through HandledFlag into the local, which is read back once Invoke returns. A
// wParam other than 1 or 2 fires nothing and gives false.
bool Navigator::OnWMButton(win::WPARAM wParam, win::LPARAM lParam) {
  const auto key = static_cast<std::int32_t>(lParam);
  if (log_->IsEnabled(kDebugLevel)) *log_->CreateStream(kDebugLevel) << u"OnWMButton " << key;
  bool handled = false;
  if (wParam == ButtonDown) {
    OnButtonDown.Invoke(key, HandledFlag(handled));
  } else if (wParam == ButtonUp) {
    OnButtonUp.Invoke(key, HandledFlag(handled));
  }
  return handled;
}

}  // namespace Lumvik::Services::Navigator
