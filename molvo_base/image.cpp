/*
 * Converts loaded pixels to RGBA and reshapes them for texture upload. Each operation that changes
 * the size fills a second buffer and moves it into rgba_ together with the new sides, so a refused
 * call leaves all three members as they were. Crop and ResizeForTexture translate picture rows
 * into stored rows, which is right only once FlipVertical has run on top-down input.
 */
#include "molvo_base/image.h"

#include <algorithm>

#include "molvo_base/test_control.h"

namespace molvo {

bool Image::LoadMemory(const void* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel) {
  if (!pixels || width == 0 || height == 0 || bitsPerPixel != 32) return false;
  const std::size_t count = std::size_t{width} * height;
  // The source bytes lie as B, G, R, A, so the loop swaps the first and third: 30 20 10 FF becomes
  // 10 20 30 FF.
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

// Doubles from 1: 5 gives 8, and 8 stays 8. The value must be at most 2^31, the largest power the
// type holds; the callers here check FitsTexture first.
std::uint32_t PowerOfTwoAtLeast(std::uint32_t value) {
  std::uint32_t size = 1;
  while (size < value) size <<= 1;
  return size;
}

bool Image::Crop(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom) {
  if (left >= right || top >= bottom || right > width_ || bottom > height_) return false;
  const std::uint32_t width = right - left, height = bottom - top;
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  // With 10 rows, cropping top 2 to bottom 5 wants picture rows 2, 3 and 4, which are stored as 7,
  // 6 and 5, so copying starts at 10 - 5 = 5.
  const std::uint32_t firstStoredRow = height_ - bottom;  // rows are kept bottom-up
  for (std::uint32_t row = 0; row < height; ++row) {
    const auto from = rgba_.begin() + ((std::size_t{firstStoredRow} + row) * width_ + left) * 4;
    std::copy(from, from + std::size_t{width} * 4, rgba.begin() + std::size_t{row} * width * 4);
  }
  rgba_ = std::move(rgba);
  width_ = width;
  height_ = height;
  return true;
}

namespace {

bool FitsTexture(std::uint32_t width, std::uint32_t height) {
  return width != 0 && height != 0 && width <= kMaxTextureSide && height <= kMaxTextureSide;
}

}  // namespace

bool Image::ResizeForTexture() {
  // The size is tested first, so an image that does not fit leaves a requested test failure
  // pending for a later call.
  if (!FitsTexture(width_, height_) || testing::TakeTextureResizeFailure()) return false;
  const std::uint32_t width = PowerOfTwoAtLeast(width_), height = PowerOfTwoAtLeast(height_);
  if (width == width_ && height == height_) return true;
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  // A 100 by 60 picture becomes 128 by 64 and starts at stored row 4; rows 0 to 3 keep their zero
  // bytes and show as transparent below it.
  const std::uint32_t firstStoredRow = height - height_;  // the picture's top row at the texture's top
  for (std::uint32_t row = 0; row < height_; ++row) {
    const auto from = rgba_.begin() + std::size_t{row} * width_ * 4;
    std::copy(from, from + std::size_t{width_} * 4, rgba.begin() + (std::size_t{firstStoredRow} + row) * width * 4);
  }
  rgba_ = std::move(rgba);
  width_ = width;
  height_ = height;
  return true;
}

void Image::FlipVertical() {
  const std::size_t rowBytes = std::size_t{width_} * 4;
  // The guard for zero height keeps height_ - 1 from wrapping. With an odd height the middle row
  // stays in place.
  for (std::uint32_t top = 0, bottom = height_ ? height_ - 1 : 0; top < bottom; ++top, --bottom) {
    std::swap_ranges(rgba_.begin() + top * rowBytes, rgba_.begin() + (top + 1) * rowBytes,
                     rgba_.begin() + bottom * rowBytes);
  }
}

bool Image::RescaleForTexture() {
  if (!FitsTexture(width_, height_)) return false;
  const std::uint32_t width = PowerOfTwoAtLeast(width_), height = PowerOfTwoAtLeast(height_);
  if (width == width_ && height == height_) return true;
  std::vector<std::uint8_t> scaled(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Picks the nearest source row at or before the scaled position: 3 rows stretched to 4 take
    // rows 0, 0, 1, 2. Columns work alike.
    const std::size_t sourceRow = std::size_t{y} * height_ / height;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t sourceColumn = std::size_t{x} * width_ / width;
      std::copy_n(rgba_.begin() + (sourceRow * width_ + sourceColumn) * 4, 4,
                  scaled.begin() + (std::size_t{y} * width + x) * 4);
    }
  }
  rgba_ = std::move(scaled);
  width_ = width;
  height_ = height;
  return true;
}

}  // namespace molvo
