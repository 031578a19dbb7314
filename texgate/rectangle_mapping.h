// How the engine's double-size window maps onto the device window.
//
// The engine draws as if its window were 480 x 536 pixels (a 640-pixel-high
// full screen less 104 pixels of bars); the device window is 240 pixels wide
// and 320 less the caption and menu-bar heights high. Viewport and scissor
// rectangles are halved on the way to the driver; touch positions are scaled
// up on the way to the shell. Pure functions.
#pragma once

#include <cstdint>

namespace texgate {

inline constexpr int kEngineWindowHeight = 536;  // 640 - 104
inline constexpr int kEngineScreenHeight = 640;
inline constexpr int kEngineBarsHeight = 104;
inline constexpr int kDeviceScreenHeight = 320;

struct ScreenMetrics {
  int chromeHeight = 0;        // caption + menu bar
  int deviceWindowHeight = 0;  // 320 - chromeHeight

  static ScreenMetrics FromChrome(int chromeHeight) { return {chromeHeight, kDeviceScreenHeight - chromeHeight}; }
};

struct ViewRectangle {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ViewRectangle&, const ViewRectangle&) = default;
};

// A viewport or scissor rectangle of the engine window in device pixels.
ViewRectangle MapToDevice(ViewRectangle engine, const ScreenMetrics& metrics);

// The lParam of a mouse message (x low word, y high word) in device pixels,
// scaled to the engine window: x doubled, y stretched from the device window
// height to 536, each kept to 16 bits.
std::uint32_t ScaleTouchPosition(std::uint32_t lParam, const ScreenMetrics& metrics);

}  // namespace texgate
