// Pictures of the imaging layer: `Image` is any picture (decoded from a file
// or buffer, or a bitmap), `BitmapImage` a picture held as pixels that can be
// locked for direct access, `ImageSink` what an image pushes its pixels into
// (an encoder's sink).
//
// Pictures are shared through std::shared_ptr; a picture made from encoded
// data keeps those bytes alive and decodes them on demand, so asking for a
// small bitmap of a large JPEG decodes it at a reduced size. A picture may be
// read from several threads; a bitmap's lock is for one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/imaging/pixels.h"
#include "platform/imaging/result.h"

namespace imaging {

struct ImageInfo {
  PixelFormat pixelFormat = PixelFormat::DontCare;  // the picture's own
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class ImageSink {
 public:
  virtual ~ImageSink() = default;
  virtual HRESULT PushPixels(const Pixels& pixels) = 0;
};

class Image {
 public:
  virtual ~Image() = default;
  virtual HRESULT GetImageInfo(ImageInfo* info) const = 0;
  // The pixels of the picture in its own format, at the smallest size its
  // source offers that still covers minWidth x minHeight (zero: full size).
  // `result` points either at the picture's own pixels or at `scratch`.
  virtual HRESULT Render(std::uint32_t minWidth, std::uint32_t minHeight, Pixels& scratch,
                         const Pixels*& result) const = 0;
  // Decodes the picture at full size and pushes it into `sink`.
  HRESULT PushIntoSink(ImageSink& sink) const;
};

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

enum LockMode : std::uint32_t { kLockRead = 1, kLockWrite = 2 };

struct BitmapData {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t stride = 0;
  PixelFormat pixelFormat = PixelFormat::DontCare;
  void* scan0 = nullptr;
};

class BitmapImage final : public Image, public std::enable_shared_from_this<BitmapImage> {
 public:
  explicit BitmapImage(Pixels pixels) : pixels_(std::move(pixels)) {}

  HRESULT GetImageInfo(ImageInfo* info) const override;
  HRESULT Render(std::uint32_t minWidth, std::uint32_t minHeight, Pixels& scratch,
                 const Pixels*& result) const override;

  // Gives direct access to the pixels of `rect` (null: the whole bitmap) in
  // the bitmap's own format (DontCare means the same); one lock at a time.
  HRESULT LockBits(const Rect* rect, std::uint32_t lockMode, PixelFormat format, BitmapData* data);
  HRESULT UnlockBits(const BitmapData* data);

  // The bitmap's picture interface.
  HRESULT QueryImage(std::shared_ptr<Image>* image);

 private:
  Pixels pixels_;
  bool locked_ = false;
};

namespace testing {
// Test face: the next QueryImage call on any bitmap fails with `result`.
void FailNextImageQuery(HRESULT result);
}  // namespace testing

}  // namespace imaging
