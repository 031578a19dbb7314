// Where the item draws itself. This device has no graphics device
// interface: the Today screen that hosts the item gives it a canvas
// (TodayItem::SetCanvas); without one, painting only validates the window.
// Tests record the calls to check what the item decided to draw.
// Colours are 0x00BBGGRR. Called on the item window's thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/windows/types.h"

namespace today {

// DrawText's format: centred, word-wrapped, '&' taken literally.
inline constexpr std::uint32_t kItemTextFormat = 0x811;
inline constexpr int kLogoSize = 185;

class ItemCanvas {
 public:
  virtual ~ItemCanvas() = default;
  virtual void FillRect(const win::RECT& rect, std::uint32_t color) = 0;
  // The 185 x 185 logo at `rect`, black taken as transparent.
  virtual void DrawLogo(const win::RECT& rect) = 0;
  virtual void DrawText(std::u16string_view text, const win::RECT& rect, std::uint32_t color, std::uint32_t format) = 0;
};

}  // namespace today
