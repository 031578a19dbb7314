// Windows bitmaps, uncompressed, 24 or 32 bits per pixel: what the encoder
// writes and what cameras and tools commonly give. Every offset and size in
// the headers is checked against the data before it is used.

#include <cstring>
#include <limits>
#include <new>

#include "platform/imaging/codecs.h"
#include "platform/imaging/little_endian.h"

namespace imaging::codecs::bmp {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kBitFields = 3;

struct Layout {
  Header header;
  bool topDown = false;
  std::uint16_t bitsPerPixel = 0;
  std::size_t pixelOffset = 0;
  std::size_t fileStride = 0;
};

// 32-bit bit fields whose masks are red 0xFF0000, green 0xFF00 and blue 0xFF
// (right after the 40-byte header) lay pixels out as uncompressed ones do.
bool HasPlainBitFields(Bytes data, std::uint16_t bitsPerPixel) {
  constexpr std::size_t kMasksAt = kFileHeaderSize + kInfoHeaderSize;
  if (bitsPerPixel != 32 || data.size() < kMasksAt + 12) return false;
  return ReadU32(data, kMasksAt) == 0xFF0000 && ReadU32(data, kMasksAt + 4) == 0xFF00 &&
         ReadU32(data, kMasksAt + 8) == 0xFF;
}

HRESULT ReadLayout(Bytes data, Layout& layout) {
  if (data.size() < kFileHeaderSize + kInfoHeaderSize) return kImageDamaged;
  const std::uint32_t infoSize = ReadU32(data, 14);
  const auto width = static_cast<std::int32_t>(ReadU32(data, 18));
  const auto height = static_cast<std::int32_t>(ReadU32(data, 22));
  layout.bitsPerPixel = ReadU16(data, 28);
  if (infoSize < kInfoHeaderSize) return kUnknownImageFormat;
  if (layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32) return kUnknownImageFormat;
  const std::uint32_t compression = ReadU32(data, 30);
  if (compression != kUncompressed && !(compression == kBitFields && HasPlainBitFields(data, layout.bitsPerPixel))) {
    return kUnknownImageFormat;
  }
  if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) return kImageDamaged;
  layout.topDown = height < 0;
  layout.header.width = static_cast<std::uint32_t>(width);
  layout.header.height = static_cast<std::uint32_t>(layout.topDown ? -height : height);
  layout.header.format = layout.bitsPerPixel == 32 ? PixelFormat::Format32bppARGB : PixelFormat::Format24bppRGB;
  layout.pixelOffset = ReadU32(data, 10);
  layout.fileStride = (std::uint64_t{layout.header.width} * layout.bitsPerPixel + 31) / 32 * 4;
  const std::uint64_t end = layout.pixelOffset + std::uint64_t{layout.fileStride} * layout.header.height;
  return end <= data.size() ? S_OK : kImageDamaged;
}

// 32-bit bitmaps whose alpha bytes are all zero come from writers that do
// not use them: such a picture is opaque.
void OpaqueWhenAlphaUnused(Pixels& pixels) {
  for (std::uint32_t y = 0; y < pixels.height; ++y)
    for (std::uint32_t x = 0; x < pixels.width; ++x)
      if (pixels.Row(y)[x * 4 + 3] != 0) return;
  for (std::uint32_t y = 0; y < pixels.height; ++y)
    for (std::uint32_t x = 0; x < pixels.width; ++x) pixels.Row(y)[x * 4 + 3] = 255;
}

}  // namespace

HRESULT ReadHeader(Bytes data, Header& header) {
  Layout layout;
  const HRESULT result = ReadLayout(data, layout);
  header = layout.header;
  return result;
}

HRESULT Decode(Bytes data, Pixels& pixels) {
  Layout layout;
  if (const HRESULT result = ReadLayout(data, layout); Failed(result)) return result;
  if (const HRESULT result = Allocate(layout.header.width, layout.header.height, layout.header.format, pixels);
      Failed(result)) {
    return result;
  }
  const std::size_t rowBytes = std::size_t{pixels.width} * BytesPerPixel(pixels.format);
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    const std::uint32_t fileRow = layout.topDown ? y : pixels.height - 1 - y;
    std::memcpy(pixels.Row(y), data.data() + layout.pixelOffset + fileRow * layout.fileStride, rowBytes);
  }
  if (pixels.format == PixelFormat::Format32bppARGB) OpaqueWhenAlphaUnused(pixels);
  return S_OK;
}

HRESULT Encode(const Pixels& pixels, std::vector<std::uint8_t>& encoded) {
  const std::uint16_t bitsPerPixel = pixels.format == PixelFormat::Format32bppARGB ? 32 : 24;
  // Rows of both held formats are already four-byte aligned, as the file wants them.
  const std::size_t imageSize = pixels.stride * pixels.height;
  const std::size_t fileSize = kFileHeaderSize + kInfoHeaderSize + imageSize;
  if (fileSize > std::numeric_limits<std::uint32_t>::max()) return kImageTooLarge;
  try {
    encoded.assign(fileSize, 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  std::uint8_t* out = encoded.data();
  out[0] = 'B';
  out[1] = 'M';
  WriteU32(out + 2, static_cast<std::uint32_t>(fileSize));
  WriteU32(out + 10, kFileHeaderSize + kInfoHeaderSize);
  WriteU32(out + 14, kInfoHeaderSize);
  WriteU32(out + 18, pixels.width);
  WriteU32(out + 22, pixels.height);  // positive: rows bottom-up
  WriteU16(out + 26, 1);              // planes
  WriteU16(out + 28, bitsPerPixel);
  WriteU32(out + 30, kUncompressed);
  WriteU32(out + 34, static_cast<std::uint32_t>(imageSize));
  std::uint8_t* rows = out + kFileHeaderSize + kInfoHeaderSize;
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    std::memcpy(rows + (pixels.height - 1 - y) * pixels.stride, pixels.Row(y), pixels.stride);
  }
  return S_OK;
}

}  // namespace imaging::codecs::bmp
