#include "app/input/vintrel.h"

#include <cstdlib>
#include <utility>

#include "app/input/key_input.h"

namespace Lumvik::Services::Vintrel {

Vintrel::Vintrel(boost::intrusive_ptr<Log::IScopedLog> log) : log_(std::move(log)) {}

void Vintrel::DisableAll() {
  verticalEnabled_ = false;
  horizontalEnabled_ = false;
}

bool Vintrel::Fire(calvane::event<void(HandledFlag)>& event, std::int32_t key, std::int32_t x, std::int32_t y) {
  bool handled = false;
  event.Invoke(HandledFlag(handled));
  if (handled) OnSwipeComplete.Invoke(key, x, y);
  return handled;
}

bool Vintrel::ProcessMouseMessage(std::uint32_t message, std::int32_t x, std::int32_t y) {
  if (!verticalEnabled_ && !horizontalEnabled_) return false;
  if (message == kButtonDownMessage) {
    downX_ = x;
    downY_ = y;
    return false;
  }
  if (message != kButtonUpMessage) return false;

  // Positive: the finger moved left (dx) or up (dy).
  const std::int64_t dx = std::int64_t{downX_} - x;
  const std::int64_t dy = std::int64_t{downY_} - y;
  const std::int64_t distanceX = std::llabs(dx);
  const std::int64_t distanceY = std::llabs(dy);
  if (horizontalEnabled_ && distanceX > kHorizontalThreshold && distanceY <= distanceX) {
    const bool handled = dx < 0 ? Fire(OnLeft, MovieKey::Left, x, y) : Fire(OnRight, MovieKey::Right, x, y);
    if (handled) return true;
  }
  // Only reached when nothing was handled above. The completion of a
  // vertical flick carries the other direction's key: 228 when the finger
  // moved down, 229 when it moved up.
  if (verticalEnabled_ && distanceY > kVerticalThreshold && distanceY > distanceX) {
    return dy < 0 ? Fire(OnDown, MovieKey::Up, x, y) : Fire(OnUp, MovieKey::Down, x, y);
  }
  return false;
}

}  // namespace Lumvik::Services::Vintrel
