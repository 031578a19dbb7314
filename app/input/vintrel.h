// Lumvik::Services::Vintrel::Vintrel: the flick detector.
//
// It watches the button-down and button-up of the touch screen: a quick
// horizontal move of more than 100 pixels, or a vertical one of more than 50,
// becomes a direction event (OnLeft, OnRight, OnUp, OnDown). When a handler
// takes the flick (sets the out-parameter flag), OnSwipeComplete follows with
// the flick's key code and position, and the button-up is consumed; anything
// else goes on to the movie as an ordinary mouse event.
//
// Both directions are enabled at construction; scripts switch them and every
// navigation enables them again. Owned by the application. UI thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "foundation/script/event.h"
#include "foundation/script/out_param.h"

namespace Lumvik::Services::Vintrel {

inline constexpr std::uint32_t kButtonDownMessage = 0x201;
inline constexpr std::uint32_t kButtonUpMessage = 0x202;
// Moves must be longer than these (strictly) to count as flicks.
inline constexpr std::int64_t kHorizontalThreshold = 100;
inline constexpr std::int64_t kVerticalThreshold = 50;

class Vintrel {
 public:
  using HandledFlag = out_param<bool>;

  explicit Vintrel(boost::intrusive_ptr<Log::IScopedLog> log);
  Vintrel(const Vintrel&) = delete;
  Vintrel& operator=(const Vintrel&) = delete;

  calvane::event<void(HandledFlag)> OnUp;
  calvane::event<void(HandledFlag)> OnDown;
  calvane::event<void(HandledFlag)> OnLeft;
  calvane::event<void(HandledFlag)> OnRight;
  // (key code, x, y) of a flick that a handler took.
  calvane::event<void(std::int32_t, std::int32_t, std::int32_t)> OnSwipeComplete;

  // A mouse message in window coordinates; true when it ended a flick that
  // was handled.
  bool ProcessMouseMessage(std::uint32_t message, std::int32_t x, std::int32_t y);

  bool GetVerticalEnabled() const { return verticalEnabled_; }
  void SetVerticalEnabled(bool enabled) { verticalEnabled_ = enabled; }
  bool GetHorizontalEnabled() const { return horizontalEnabled_; }
  void SetHorizontalEnabled(bool enabled) { horizontalEnabled_ = enabled; }
  void DisableAll();

  Log::IScopedLog& GetLog() const { return *log_; }

 private:
  // Fires `event`; on a handled flick also the swipe completion. True when handled.
  bool Fire(calvane::event<void(HandledFlag)>& event, std::int32_t key, std::int32_t x, std::int32_t y);

  boost::intrusive_ptr<Log::IScopedLog> log_;
  bool verticalEnabled_ = true;
  bool horizontalEnabled_ = true;
  std::int32_t downX_ = 0;
  std::int32_t downY_ = 0;
};

}  // namespace Lumvik::Services::Vintrel
