// An engine image: a picture the engine draws as a texture, held as RGBA
// bytes (R, G, B, A per pixel) with rows bottom-up, the order textures are
// uploaded in.
//
// LoadMemory takes 32-bit pixels as the imaging layer gives them (each the
// word 0xAARRGGBB, rows top-down, no padding) and keeps their rows in the
// order given; FlipVertical then turns them bottom-up. ResizeForTexture and
// RescaleForTexture bring both sides to powers of two (at most
// kMaxTextureSide) before an upload: the first pads with transparent pixels
// after the picture's last row and column, the second scales the picture up
// to fill the new size. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace molvo {

inline constexpr std::uint32_t kMaxTextureSide = 1024;

class Image {
 public:
  // False, and the image unchanged, for null pixels, a zero side or any
  // depth other than 32 bits.
  bool LoadMemory(const void* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel);
  void FlipVertical();
  // False, and the image unchanged, when it is empty or a side would exceed
  // kMaxTextureSide.
  bool ResizeForTexture();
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
