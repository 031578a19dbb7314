/*
 * Provides the zeroed RGB565 pixel block. Allocate drops the old block first and sets the sizes
 * only once memory is there, so a failed call leaves an empty buffer.
 */
#include "services/camera_album/caps/buffer.h"

#include <new>

#include "platform/imaging/pixels.h"
#include "services/camera_album/album_log.h"

namespace Lumvik::Services::CameraAlbum {

bool CapsBuffer::Allocate(std::uint32_t width, std::uint32_t height) {
  Free();
  if (imaging::Succeeded(imaging::CheckDimensions(width, height))) {
    // Rounds up to whole 4-byte steps: width 3 gives (6 + 3) & ~3 = 8.
    const std::uint32_t stride = (width * 2 + 3) & ~3u;
    const std::size_t size = std::size_t{stride} * height;
    pixels_.reset(new (std::nothrow) std::uint8_t[size]());
    if (pixels_) {
      size_ = size;
      stride_ = stride;
      width_ = width;
      height_ = height;
      return true;
    }
  }
  LogSourceFailure(kBufferSource, 38);
  return false;
}

void CapsBuffer::Free() {
  pixels_.reset();
  size_ = 0;
  stride_ = 0;
  width_ = height_ = 0;
}

}  // namespace Lumvik::Services::CameraAlbum
