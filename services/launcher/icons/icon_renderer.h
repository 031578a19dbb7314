// Turns a shell icon (its colour picture and mask) into an engine image,
// reusing its pixel buffer from icon to icon while the size stays the same.
// Belongs to one thread (the icon loader's).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "molvo_base/image.h"
#include "platform/shell/file_icon.h"

namespace Qor::Services::Launcher {

// Alpha of an icon pixel: 0 where its mask pixel has any of the low 24 bits set, else 255.
constexpr std::uint8_t AlphaOfMask(std::uint32_t maskPixel) { return (maskPixel & 0xFFFFFF) ? 0 : 255; }

class IconRenderer {
 public:
  // Null when the icon's pixels do not match its size or the image cannot be made.
  std::shared_ptr<const molvo::Image> Render(const shell::FileIcon& icon);

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::uint32_t> pixels_;  // 0xAARRGGBB
};

}  // namespace Qor::Services::Launcher
