/*
 * Merges an icon's colour and mask into one 32-bit buffer at the icon's own size and loads an
 * engine image from it.
 */
#include "services/launcher/icons/icon_renderer.h"

namespace Qor::Services::Launcher {

std::shared_ptr<const molvo::Image> IconRenderer::Render(const shell::FileIcon& icon) {
  const std::size_t count = std::size_t{icon.width} * icon.height;
  if (count == 0 || icon.colour.size() != count || icon.mask.size() != count) return nullptr;
  // A kept buffer carries nothing over, since the loop below overwrites all count pixels.
  if (icon.width != width_ || icon.height != height_) {
    pixels_.assign(count, 0);
    width_ = icon.width;
    height_ = icon.height;
  }
  for (std::size_t i = 0; i < count; ++i) {
    pixels_[i] = (icon.colour[i] & 0xFFFFFF) | (std::uint32_t{AlphaOfMask(icon.mask[i])} << 24);
  }
  auto image = std::make_shared<molvo::Image>();
  if (!image->LoadMemory(pixels_.data(), width_, height_, 32)) return nullptr;
  return image;
}

}  // namespace Qor::Services::Launcher
