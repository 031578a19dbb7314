// Where the Today item draws itself. This device has no graphics device
// interface: the Today screen that hosts the item gives it a canvas through
// the library's "SetCustomItemCanvas" (today_screen.h); without one, painting
// only validates the window. The item draws in its window's client
// coordinates and calls Present once its picture is whole. Tests record the
// calls to check what the item decided to draw.
// Colours are 0x00BBGGRR. Called on the item window's thread (the Today
// screen's), which owns the canvas; the item keeps no canvas past its window.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/imaging/pixels.h"
#include "platform/windows/types.h"

namespace today {

// DrawText's format: centred, word-wrapped, '&' taken literally.
inline constexpr std::uint32_t kItemTextFormat = 0x811;
inline constexpr int kLogoSize = 185;

class ItemCanvas {
 public:
  virtual ~ItemCanvas() = default;
  virtual void FillRect(const win::RECT& rect, std::uint32_t color) = 0;
  // The logo (32-bit pixels, kLogoSize on a side) at `rect`, black taken as transparent.
  virtual void DrawLogo(const imaging::Pixels& logo, const win::RECT& rect) = 0;
  // `text` word-wrapped into `rect`, each line centred, clipped to `rect`.
  virtual void DrawText(std::u16string_view text, const win::RECT& rect, std::uint32_t color, std::uint32_t format) = 0;
  // The item's picture is whole.
  virtual void Present() = 0;
};

}  // namespace today
