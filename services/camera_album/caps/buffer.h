// The album's pixel buffer for rendering: width x height 16-bit RGB565
// pixels (red 0xF800, green 0x07E0, blue 0x001F, little-endian words), each
// row (width * 2 + 3) rounded down to a multiple of 4 bytes apart, top-down.
//
// A buffer owns its pixels and frees them when freed, reallocated or
// destroyed. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Lumvik::Services::CameraAlbum {

class CapsBuffer {
 public:
  // Makes room for width x height pixels (zeroed); false, with the album's
  // "ERROR .\caps\Buffer.cpp 38" line, when it cannot.
  bool Allocate(std::uint32_t width, std::uint32_t height);
  void Free();

  std::uint8_t* pixels() { return pixels_.get(); }
  const std::uint8_t* pixels() const { return pixels_.get(); }
  std::size_t size() const { return size_; }
  std::uint32_t stride() const { return stride_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  std::unique_ptr<std::uint8_t[]> pixels_;
  std::size_t size_ = 0;
  std::uint32_t stride_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

}  // namespace Lumvik::Services::CameraAlbum
