// Pixel buffers of the imaging layer and the operations on them: format
// conversion, bilinear scaling, and reading and writing 16-bit RGB565 rows.
//
// Two formats are held: 24 bits RGB (bytes B, G, R) and 32 bits ARGB (each
// pixel the word 0xAARRGGBB, so bytes B, G, R, A in memory, alpha not
// premultiplied). Rows run top-down; a 24-bit row is padded to a multiple of
// four bytes, a 32-bit row is exactly width * 4 bytes. Every buffer is at most
// kMaxSide on a side and kMaxPixels in all. RGB565 rows (red 0xF800, green
// 0x07E0, blue 0x001F, little-endian words) are not held as Pixels; they are
// only read from and written to a caller's memory. Plain values, no shared
// state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/result.h"

namespace imaging {

enum class PixelFormat : std::uint32_t {
  DontCare = 0,  // "the picture's own format" where a format is asked for
  Format24bppRGB = 0x00021808,
  Format32bppARGB = 0x0026200A,
};

inline constexpr std::uint32_t kMaxSide = 32767;
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::Format32bppARGB;
  std::size_t stride = 0;  // bytes from one row to the next
  std::vector<std::uint8_t> bytes;

  std::uint8_t* Row(std::uint32_t y) { return bytes.data() + y * stride; }
  const std::uint8_t* Row(std::uint32_t y) const { return bytes.data() + y * stride; }
};

std::size_t BytesPerPixel(PixelFormat format);
std::size_t StrideFor(PixelFormat format, std::uint32_t width);
bool IsHeldFormat(PixelFormat format);

// Whether a buffer of this size may be made: both sides above zero and within the caps.
HRESULT CheckDimensions(std::uint64_t width, std::uint64_t height);

// Sizes `pixels` (format, stride, zeroed bytes) for a picture of width x height.
HRESULT Allocate(std::uint32_t width, std::uint32_t height, PixelFormat format, Pixels& pixels);

// `source` at width x height in `format` (DontCare keeps the source's), with
// bilinear interpolation; transparent pixels lend no colour to their neighbours.
HRESULT ScaleBilinear(const Pixels& source, std::uint32_t width, std::uint32_t height, PixelFormat format,
                      Pixels& target);

// `argb` (32 bits) written as RGB565 rows, `stride` bytes apart, into `target`
// (at least stride * argb.height bytes).
void WriteRgb565(const Pixels& argb, std::uint8_t* target, std::size_t stride);

// width x height RGB565 pixels from `rows` (`stride` bytes apart) as opaque
// 32-bit ARGB pixels, each channel widened by repeating its top bits.
HRESULT ReadRgb565(const std::uint8_t* rows, std::uint32_t width, std::uint32_t height, std::size_t stride,
                   Pixels& argb);

}  // namespace imaging
