/*
 * Implements the bitmap kind of picture and the push of a picture into a sink. Render hands back a
 * pointer to pixels, which for a bitmap are its own, so the push makes no copy here. LockBits and
 * UnlockBits share one flag that admits a single lock at a time. A process-wide atomic holds the
 * failure that the next QueryImage is to return.
 */
#include "platform/imaging/image.h"

#include <atomic>

namespace imaging {
namespace {

std::atomic<HRESULT> nextImageQueryFailure{S_OK};

}  // namespace

HRESULT Image::PushIntoSink(ImageSink& sink) const {
  // Must outlive the push, since Render may leave the result pointing into it.
  Pixels scratch;
  const Pixels* pixels = nullptr;
  if (const HRESULT result = Render(0, 0, scratch, pixels); Failed(result)) return result;
  return sink.PushPixels(*pixels);
}

HRESULT BitmapImage::GetImageInfo(ImageInfo* info) const {
  if (!info) return E_POINTER;
  *info = {pixels_.format, pixels_.width, pixels_.height};
  return S_OK;
}

HRESULT BitmapImage::Render(std::uint32_t, std::uint32_t, Pixels&, const Pixels*& result) const {
  result = &pixels_;
  return S_OK;
}

HRESULT BitmapImage::LockBits(const Rect* rect, std::uint32_t lockMode, PixelFormat format, BitmapData* data) {
  if (!data) return E_POINTER;
  if (format != PixelFormat::DontCare && format != pixels_.format) return E_INVALIDARG;
  if (!(lockMode & (kLockRead | kLockWrite))) return E_INVALIDARG;
  const Rect area =
      rect ? *rect : Rect{0, 0, static_cast<std::int32_t>(pixels_.width), static_cast<std::int32_t>(pixels_.height)};
  // Sums are taken in 64 bits: x = 2147483647 with width 1 gives 2147483648 and is refused, where
  // 32 bits would overflow.
  if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 ||
      std::int64_t{area.x} + area.width > pixels_.width || std::int64_t{area.y} + area.height > pixels_.height) {
    return E_INVALIDARG;
  }
  if (locked_) return kBitmapLocked;
  locked_ = true;
  *data = {static_cast<std::uint32_t>(area.width), static_cast<std::uint32_t>(area.height),
           static_cast<std::int32_t>(pixels_.stride), pixels_.format,
           pixels_.Row(static_cast<std::uint32_t>(area.y)) + area.x * BytesPerPixel(pixels_.format)};
  return S_OK;
}

HRESULT BitmapImage::UnlockBits(const BitmapData* data) {
  if (!data) return E_POINTER;
  if (!locked_) return E_FAIL;
  locked_ = false;
  return S_OK;
}

HRESULT BitmapImage::QueryImage(std::shared_ptr<Image>* image) {
  if (!image) return E_POINTER;
  // The exchange reads and clears in one step, so a pending failure reaches exactly one call, on
  // whichever bitmap asks first.
  if (const HRESULT failure = nextImageQueryFailure.exchange(S_OK); Failed(failure)) return failure;
  *image = shared_from_this();
  return S_OK;
}

namespace testing {

void FailNextImageQuery(HRESULT result) { nextImageQueryFailure = result; }

}  // namespace testing
}  // namespace imaging
