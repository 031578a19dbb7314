/*
 * Converts pictures into the byte layout and the sizes that a texture upload needs. Operations
 * that need a new buffer fill it completely before replacing the pixels and both sides together,
 * so the three fields keep describing one picture. Row order is not recorded, so the caller has to
 * know when to flip.
 */
#include "molvo/base/image.h"

#include <algorithm>
#include <optional>

#include "molvo/base/test_control.h"

namespace molvo {

bool Image::LoadMemory(const void* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel) {
  if (!pixels || width == 0 || height == 0 || bitsPerPixel != 32) return false;
  const std::size_t count = std::size_t{width} * height;
  std::vector<std::uint8_t> rgba(count * 4);
  const auto* bgra = static_cast<const std::uint8_t*>(pixels);
  for (std::size_t i = 0; i < count; ++i) {
    // On a little-endian machine the word 0xAARRGGBB lies in memory as B, G, R, A, so bytes 0 and
    // 2 trade places: opaque red arrives as 00 00 FF FF and is stored as FF 00 00 FF.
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
  // The test on height_ keeps height_ - 1 from wrapping for an empty image. Of 5 rows, 0 and 4
  // then 1 and 3 swap.
  for (std::uint32_t top = 0, bottom = height_ ? height_ - 1 : 0; top < bottom; ++top, --bottom) {
    std::swap_ranges(rgba_.begin() + top * rowBytes, rgba_.begin() + (top + 1) * rowBytes,
                     rgba_.begin() + bottom * rowBytes);
  }
}

namespace {

// The smallest power of two at least `side`; nothing above kMaxTextureSide.
std::optional<std::uint32_t> TextureSide(std::uint32_t side) {
  // 300 gives 512, 256 stays 256, and 1025 stops at 1024 and is refused.
  std::uint32_t power = 1;
  while (power < side && power < kMaxTextureSide) power <<= 1;
  if (side == 0 || power < side) return std::nullopt;
  return power;
}

}  // namespace

bool Image::ResizeForTexture() {
  const auto width = TextureSide(width_);
  const auto height = TextureSide(height_);
  if (!width || !height || testing::TakeTextureResizeFailure()) return false;
  if (*width == width_ && *height == height_) return true;
  std::vector<std::uint8_t> padded(std::size_t{*width} * *height * 4, 0);
  const std::size_t rowBytes = std::size_t{width_} * 4;
  // Padded rows are longer, so each moves separately: from width 300 to 512, row 1 goes from byte
  // 1200 to byte 2048.
  for (std::uint32_t row = 0; row < height_; ++row) {
    std::copy_n(rgba_.begin() + row * rowBytes, rowBytes, padded.begin() + std::size_t{row} * *width * 4);
  }
  rgba_ = std::move(padded);
  width_ = *width;
  height_ = *height;
  return true;
}

bool Image::RescaleForTexture() {
  const auto width = TextureSide(width_);
  const auto height = TextureSide(height_);
  if (!width || !height) return false;
  if (*width == width_ && *height == height_) return true;
  std::vector<std::uint8_t> scaled(std::size_t{*width} * *height * 4);
  for (std::uint32_t y = 0; y < *height; ++y) {
    // Rounding down keeps the source row below height_: from 3 rows to 4, new rows 0 to 3 read old
    // rows 0, 0, 1 and 2.
    const std::size_t sourceRow = std::size_t{y} * height_ / *height;
    for (std::uint32_t x = 0; x < *width; ++x) {
      const std::size_t sourceColumn = std::size_t{x} * width_ / *width;
      std::copy_n(rgba_.begin() + (sourceRow * width_ + sourceColumn) * 4, 4,
                  scaled.begin() + (std::size_t{y} * *width + x) * 4);
    }
  }
  rgba_ = std::move(scaled);
  width_ = *width;
  height_ = *height;
  return true;
}

}  // namespace molvo
