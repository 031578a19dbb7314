// PNG through libpng's simplified interface, which keeps libpng's own error
// jumps inside the library and answers every failure with a zero result.

#include <png.h>

#include <new>

#include "platform/imaging/codecs.h"

namespace imaging::codecs::png {
namespace {

// Frees the library's read or write state on every path.
struct PngImage {
  png_image image{};

  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
};

bool Begin(PngImage& png, Bytes data) {
  return png_image_begin_read_from_memory(&png.image, data.data(), data.size()) != 0;
}

PixelFormat OwnFormat(const png_image& image) {
  return (image.format & PNG_FORMAT_FLAG_ALPHA) ? PixelFormat::Format32bppARGB : PixelFormat::Format24bppRGB;
}

}  // namespace

HRESULT ReadHeader(Bytes data, Header& header) {
  PngImage png;
  if (!Begin(png, data)) return kImageDamaged;
  header = {png.image.width, png.image.height, OwnFormat(png.image)};
  return S_OK;
}

HRESULT Decode(Bytes data, Pixels& pixels) {
  PngImage png;
  if (!Begin(png, data)) return kImageDamaged;
  const PixelFormat format = OwnFormat(png.image);
  if (const HRESULT result = AllocateDecoded(png.image.width, png.image.height, format, pixels); Failed(result)) {
    return result;
  }
  png.image.format = format == PixelFormat::Format32bppARGB ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  // One byte per component, so the stride in components is the stride in bytes.
  const auto stride = static_cast<png_int_32>(pixels.stride);
  return png_image_finish_read(&png.image, nullptr, pixels.bytes.data(), stride, nullptr) ? S_OK : kImageDamaged;
}

HRESULT Encode(const Pixels& pixels, std::vector<std::uint8_t>& encoded) {
  PngImage png;
  png.image.width = pixels.width;
  png.image.height = pixels.height;
  png.image.format = pixels.format == PixelFormat::Format32bppARGB ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  const auto stride = static_cast<png_int_32>(pixels.stride);
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, pixels.bytes.data(), stride, nullptr)) return E_FAIL;
  try {
    encoded.resize(size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (!png_image_write_to_memory(&png.image, encoded.data(), &size, 0, pixels.bytes.data(), stride, nullptr)) {
    return E_FAIL;
  }
  encoded.resize(size);
  return S_OK;
}

}  // namespace imaging::codecs::png
