#include "molvo/base/image.h"

#include <algorithm>

namespace molvo {

bool Image::LoadMemory(const void* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel) {
  if (!pixels || width == 0 || height == 0 || bitsPerPixel != 32) return false;
  const std::size_t count = std::size_t{width} * height;
  std::vector<std::uint8_t> rgba(count * 4);
  const auto* bgra = static_cast<const std::uint8_t*>(pixels);
  for (std::size_t i = 0; i < count; ++i) {
    rgba[i * 4 + 0] = bgra[i * 4 + 2];
    rgba[i * 4 + 1] = bgra[i * 4 + 1];
    rgba[i * 4 + 2] = bgra[i * 4 + 0];
    rgba[i * 4 + 3] = bgra[i * 4 + 3];
  }
  rgba_ = std::move(rgba);
  width_ = width;
  height_ = height;
  return true;
}

void Image::FlipVertical() {
  const std::size_t rowBytes = std::size_t{width_} * 4;
  for (std::uint32_t top = 0, bottom = height_ ? height_ - 1 : 0; top < bottom; ++top, --bottom) {
    std::swap_ranges(rgba_.begin() + top * rowBytes, rgba_.begin() + (top + 1) * rowBytes,
                     rgba_.begin() + bottom * rowBytes);
  }
}

}  // namespace molvo
