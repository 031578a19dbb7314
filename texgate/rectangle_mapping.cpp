/*
 * Turns engine rectangles into device pixels by integer halving, and device touches into engine
 * pixels by a float ratio.
 */
#include "texgate/rectangle_mapping.h"

namespace texgate {

ViewRectangle MapToDevice(ViewRectangle engine, const ScreenMetrics& metrics) {
  ViewRectangle device;
  device.width = engine.width / 2;
  if (engine.height == kEngineScreenHeight) {
    device.height = kDeviceScreenHeight;
  } else if (engine.height == kEngineWindowHeight) {
    device.height = metrics.deviceWindowHeight;
  } else {
    device.height = engine.height / 2;
  }
  device.x = engine.x / 2;
  // This tests the mapped height, so a window-high rectangle also lands here when chromeHeight is
  // 0. With chrome 52, a full-screen rectangle at y 0 gets (0 + 104 - 52 + 268) / 2 = 160.
  if (device.height == kDeviceScreenHeight) {
    device.y = (engine.y + kEngineBarsHeight - metrics.chromeHeight + kEngineWindowHeight / 2) / 2;
  } else {
    device.y = (engine.y + kEngineWindowHeight / 2) / 2;
  }
  return device;
}

std::uint32_t ScaleTouchPosition(std::uint32_t lParam, const ScreenMetrics& metrics) {
  std::uint32_t x = lParam & 0xFFFF;
  std::uint32_t y = lParam >> 16;
  // The mask keeps negative positions right: 0xFFFF (-1) doubles to 0x1FFFE and is cut to 0xFFFE
  // (-2).
  x = (x * 2) & 0xFFFF;
  if (metrics.deviceWindowHeight > 0) {
    float stretched = static_cast<float>(y) / static_cast<float>(metrics.deviceWindowHeight) *
                      static_cast<float>(kEngineWindowHeight);
    y = static_cast<std::uint32_t>(stretched) & 0xFFFF;
  }
  return (y << 16) | x;
}

}  // namespace texgate
