// The imaging factory: makes pictures from files and buffers, bitmaps of a
// picture at a size and pixel format, and encoders keyed by MIME type
// ("image/jpeg", "image/png", "image/bmp").
//
// A factory holds no state; the system makes one per operation and may do
// so on any thread. Files are outside input: a file is read whole (at most
// kMaxEncodedBytes) and refused with kUnknownImageFormat, kImageDamaged or
// kImageTooLarge rather than half decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/imaging/encoder.h"
#include "platform/imaging/image.h"
#include "platform/imaging/result.h"

namespace imaging {

inline constexpr std::uint64_t kMaxEncodedBytes = std::uint64_t{256} << 20;

enum class InterpolationHint : std::uint32_t { Bilinear = 2 };

// The platform's COM set-up for the calling thread; this layer needs none.
inline HRESULT InitializeCom() { return S_OK; }
inline void UninitializeCom() {}

// The whole file at `path` (at most kMaxEncodedBytes), as the factory reads a picture file.
HRESULT ReadEncodedFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

class ImagingFactory {
 public:
  HRESULT CreateImageFromFile(const std::filesystem::path& path, std::shared_ptr<Image>* image) const;
  // The picture shares the bytes and keeps them alive.
  HRESULT CreateImageFromBuffer(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                std::shared_ptr<Image>* image) const;
  // A bitmap of `image` at exactly width x height in `format` (DontCare: the
  // picture's own), scaled with `hint`.
  HRESULT CreateBitmapFromImage(const Image& image, std::uint32_t width, std::uint32_t height, PixelFormat format,
                                InterpolationHint hint, std::shared_ptr<BitmapImage>* bitmap) const;

  HRESULT GetInstalledEncoders(std::vector<ImageCodecInfo>* encoders) const;
  // The file is created, or emptied when it exists, at once.
  HRESULT CreateImageEncoderToFile(const Guid& clsid, const std::filesystem::path& path,
                                   std::unique_ptr<ImageEncoder>* encoder) const;
  // The stream must outlive the encoder.
  HRESULT CreateImageEncoderToStream(const Guid& clsid, ByteStream& stream,
                                     std::unique_ptr<ImageEncoder>* encoder) const;
};

namespace testing {
// Test face: the next `count` CreateImageFromFile or CreateImageFromBuffer
// calls, on any factory, fail with `result`.
void FailNextImageCreations(std::uint32_t count, HRESULT result);
// Test face: the next `count` CreateBitmapFromImage calls with valid
// arguments, on any factory, fail with `result`.
void FailNextBitmapCreations(std::uint32_t count, HRESULT result);
}  // namespace testing

}  // namespace imaging
