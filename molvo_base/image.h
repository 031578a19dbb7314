// An engine image: a picture the engine draws as a texture, held as RGBA
// bytes (R, G, B, A per pixel) with rows bottom-up, the order textures are
// uploaded in.
//
// LoadMemory takes 32-bit pixels as the imaging layer gives them (each the
// word 0xAARRGGBB, rows top-down, no padding) and keeps their rows in the
// order given; FlipVertical then turns them bottom-up. Crop and
// ResizeForTexture take picture coordinates (rows counted from the top) and
// keep the bottom-up order. ResizeForTexture and RescaleForTexture bring both
// sides to powers of two (at most kMaxTextureSide) before an upload: the
// first pads with transparent pixels, the second scales the picture up to
// fill the new size. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace molvo {

inline constexpr std::uint32_t kMaxTextureSide = 2048;

// The smallest power of two that is at least `value` (1 for 0).
std::uint32_t PowerOfTwoAtLeast(std::uint32_t value);

class Image {
 public:
  // False, and the image unchanged, for null pixels, a zero side or any
  // depth other than 32 bits.
  bool LoadMemory(const void* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel);
  void FlipVertical();
  // Keeps the columns left..right-1 and the rows top..bottom-1; false, and
  // the image unchanged, for an empty or reversed rectangle or one that
  // leaves the image.
  bool Crop(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom);
  // Grows the image to power-of-two sides, the picture in its top-left
  // corner and transparent pixels around it, so the whole image uploads as
  // one texture; false, and the image unchanged, for an empty image or a
  // side above kMaxTextureSide.
  bool ResizeForTexture();
  // Scales the picture up to power-of-two sides; false, and the image
  // unchanged, for an empty image or a side above kMaxTextureSide.
  bool RescaleForTexture();

  std::uint32_t GetWidth() const { return width_; }
  std::uint32_t GetHeight() const { return height_; }
  const std::vector<std::uint8_t>& GetPixels() const { return rgba_; }

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace molvo
