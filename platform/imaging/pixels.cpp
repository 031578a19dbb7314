/*
 * Sizes pixel buffers, scales them and converts to and from RGB565. Scaling first works out, per
 * target column and per target row, which two source pixels to mix and how strongly; one loop then
 * blends four corners per target pixel in integer arithmetic. Allocate stands in front of the
 * functions that fill a Pixels, so format and size limits are enforced there before a row is
 * written. No state is kept between calls.
 */
#include "platform/imaging/pixels.h"

#include <algorithm>
#include <new>

namespace imaging {
namespace {

// Where one target column (or row) samples the source: two neighbours and
// the weight of the second in 1/256ths. Pixel centres are lined up.
struct Tap {
  std::uint32_t first;
  std::uint32_t second;
  std::uint32_t weight;
};

// Both sizes must be above zero, as sourceSize - 1 would wrap. Going from 2 to 4, target 1 lies at
// 1.5 * 0.5 - 0.5 = 0.25, giving pixels 0 and 1 with weight 64. Target 3 lies at 1.25, where the
// second neighbour is clamped to pixel 1 as well, so the edge pixel is repeated.
std::vector<Tap> MakeTaps(std::uint32_t sourceSize, std::uint32_t targetSize) {
  std::vector<Tap> taps(targetSize);
  const double ratio = static_cast<double>(sourceSize) / targetSize;
  for (std::uint32_t i = 0; i < targetSize; ++i) {
    const double position = std::max(0.0, (i + 0.5) * ratio - 0.5);
    const auto first = std::min(static_cast<std::uint32_t>(position), sourceSize - 1);
    const auto weight = static_cast<std::uint32_t>((position - first) * 256.0 + 0.5);
    taps[i] = {first, std::min(first + 1, sourceSize - 1), std::min(weight, 256u)};
  }
  return taps;
}

// Source pixels of three bytes are opaque: a plain weighted mean. Pixels of
// four bytes carry alpha: colours are weighted by alpha too, so a transparent
// neighbour's (meaningless) colour does not bleed in.
template <std::size_t kSourceBytes, std::size_t kTargetBytes>
void ScaleRows(const Pixels& source, const std::vector<Tap>& columns, const std::vector<Tap>& rows, Pixels& target) {
  for (std::uint32_t y = 0; y < target.height; ++y) {
    const Tap& row = rows[y];
    const std::uint8_t* top = source.Row(row.first);
    const std::uint8_t* bottom = source.Row(row.second);
    std::uint8_t* out = target.Row(y);
    for (std::uint32_t x = 0; x < target.width; ++x, out += kTargetBytes) {
      const Tap& column = columns[x];
      const std::uint8_t* corners[4] = {top + column.first * kSourceBytes, top + column.second * kSourceBytes,
                                        bottom + column.first * kSourceBytes, bottom + column.second * kSourceBytes};
      // The four weights add up to 65536. With column weight 64 and row weight 128 they are 24576,
      // 8192, 24576 and 8192.
      const std::uint32_t weights[4] = {(256 - column.weight) * (256 - row.weight), column.weight * (256 - row.weight),
                                        (256 - column.weight) * row.weight, column.weight * row.weight};
      std::uint8_t alpha = 255;
      if constexpr (kSourceBytes == 3) {
        for (int channel = 0; channel < 3; ++channel) {
          std::uint32_t sum = 0;
          for (int corner = 0; corner < 4; ++corner) sum += weights[corner] * corners[corner][channel];
          // Adding half of 65536 before the shift rounds to the nearest value; the largest sum,
          // 65536 * 255, fits in 32 bits.
          out[channel] = static_cast<std::uint8_t>((sum + 32768) >> 16);
        }
      } else {
        std::uint32_t alphaSum = 0;
        std::uint32_t alphaWeights[4];
        for (int corner = 0; corner < 4; ++corner) {
          alphaWeights[corner] = weights[corner] * corners[corner][3];
          alphaSum += alphaWeights[corner];
        }
        for (int channel = 0; channel < 3; ++channel) {
          std::uint64_t sum = 0;
          for (int corner = 0; corner < 4; ++corner)
            sum += std::uint64_t{alphaWeights[corner]} * corners[corner][channel];
          // Dividing by the alpha sum undoes the alpha weighting. Opaque 200 and transparent 0 in
          // equal parts give colour 200 with alpha 128, not colour 100. A zero sum means all
          // contributing corners are transparent, so the colour is set to 0 instead of dividing by
          // zero.
          out[channel] = alphaSum ? static_cast<std::uint8_t>((sum + alphaSum / 2) / alphaSum) : 0;
        }
        alpha = static_cast<std::uint8_t>((alphaSum + 32768) >> 16);
      }
      // With a three-byte target the alpha is dropped; the colour is not blended onto a
      // background.
      if constexpr (kTargetBytes == 4) out[3] = alpha;
    }
  }
}

// The RGB565 word of a pixel given by its bytes B, G, R (alpha, if any, is not looked at).
std::uint16_t Rgb565Of(const std::uint8_t* bgr) {
  // Low bits are cut off, not rounded: B 0, G 128, R 255 becomes 31 << 11 | 32 << 5 | 0, which is
  // 0xFC00.
  return static_cast<std::uint16_t>((bgr[2] >> 3) << 11 | (bgr[1] >> 2) << 5 | bgr[0] >> 3);
}

}  // namespace

std::size_t BytesPerPixel(PixelFormat format) { return format == PixelFormat::Format24bppRGB ? 3 : 4; }

std::size_t StrideFor(PixelFormat format, std::uint32_t width) {
  // Rounds up to a multiple of four: 5 pixels of 3 bytes are 15, plus 3 is 18, and clearing the
  // low two bits leaves 16.
  return (std::size_t{width} * BytesPerPixel(format) + 3) & ~std::size_t{3};
}

bool IsHeldFormat(PixelFormat format) {
  return format == PixelFormat::Format24bppRGB || format == PixelFormat::Format32bppARGB;
}

HRESULT CheckDimensions(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return E_INVALIDARG;
  // The sides are tested first, so the product is formed only from small numbers and cannot
  // overflow. 8192 x 8192 is exactly kMaxPixels and passes.
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) return kImageTooLarge;
  return S_OK;
}

HRESULT Allocate(std::uint32_t width, std::uint32_t height, PixelFormat format, Pixels& pixels) {
  if (!IsHeldFormat(format)) return E_INVALIDARG;
  if (const HRESULT result = CheckDimensions(width, height); Failed(result)) return result;
  pixels.width = width;
  pixels.height = height;
  pixels.format = format;
  pixels.stride = StrideFor(format, width);
  try {
    // Old contents are overwritten with zeros even when the buffer is reused, so row padding is
    // zero too.
    pixels.bytes.assign(pixels.stride * height, 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ScaleBilinear(const Pixels& source, std::uint32_t width, std::uint32_t height, PixelFormat format,
                      Pixels& target) {
  // Resolved before Allocate, which refuses DontCare.
  if (format == PixelFormat::DontCare) format = source.format;
  // This resizes and zeroes the target before the source is read, so the two must be different
  // objects.
  if (const HRESULT result = Allocate(width, height, format, target); Failed(result)) return result;
  const std::vector<Tap> columns = MakeTaps(source.width, width);
  const std::vector<Tap> rows = MakeTaps(source.height, height);
  const bool sourceAlpha = source.format == PixelFormat::Format32bppARGB;
  const bool targetAlpha = format == PixelFormat::Format32bppARGB;
  // Exactly one of the four cases runs; choosing here keeps format tests out of the pixel loop.
  if (sourceAlpha && targetAlpha) ScaleRows<4, 4>(source, columns, rows, target);
  if (sourceAlpha && !targetAlpha) ScaleRows<4, 3>(source, columns, rows, target);
  if (!sourceAlpha && targetAlpha) ScaleRows<3, 4>(source, columns, rows, target);
  if (!sourceAlpha && !targetAlpha) ScaleRows<3, 3>(source, columns, rows, target);
  return S_OK;
}

// Steps four bytes per source pixel, so a 24-bit buffer must not be passed. Bytes of a target row
// beyond width * 2 are left untouched.
void WriteRgb565(const Pixels& argb, std::uint8_t* target, std::size_t stride) {
  for (std::uint32_t y = 0; y < argb.height; ++y) {
    const std::uint8_t* source = argb.Row(y);
    std::uint8_t* row = target + y * stride;
    for (std::uint32_t x = 0; x < argb.width; ++x) {
      const std::uint16_t pixel = Rgb565Of(source + x * 4);
      // Storing byte by byte puts the low byte first whatever the host's byte order.
      row[x * 2] = static_cast<std::uint8_t>(pixel);
      row[x * 2 + 1] = static_cast<std::uint8_t>(pixel >> 8);
    }
  }
}

HRESULT ReadRgb565(const std::uint8_t* rows, std::uint32_t width, std::uint32_t height, std::size_t stride,
                   Pixels& argb) {
  if (const HRESULT result = Allocate(width, height, PixelFormat::Format32bppARGB, argb); Failed(result)) return result;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* source = rows + y * stride;
    std::uint8_t* target = argb.Row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t pixel = source[x * 2] | source[x * 2 + 1] << 8;
      const std::uint32_t red = pixel >> 11, green = pixel >> 5 & 0x3F, blue = pixel & 0x1F;
      // Repeating the top bits stretches the range fully: blue 31 becomes 248 | 7 = 255, 16
      // becomes 128 | 4 = 132, and 0 stays 0.
      target[x * 4] = static_cast<std::uint8_t>(blue << 3 | blue >> 2);
      target[x * 4 + 1] = static_cast<std::uint8_t>(green << 2 | green >> 4);
      target[x * 4 + 2] = static_cast<std::uint8_t>(red << 3 | red >> 2);
      target[x * 4 + 3] = 0xFF;
    }
  }
  return S_OK;
}

}  // namespace imaging
