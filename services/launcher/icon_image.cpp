/*
 * Draws a shell icon at a requested size by nearest-neighbour sampling and packs it in two ways.
 * IconPixels merges colour and mask into 32-bit words, top row first; WrapIconAsBitmap writes them
 * behind bitmap headers in reversed row order, while CreateImageFromIcon gives them to an engine
 * image and flips that. WrapIconAsBitmap needs an icon whose colour and mask arrays match its
 * size.
 */
#include "services/launcher/icon_image.h"

#include "molvo/texture.h"

namespace Qor::Services::Launcher {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kMasksSize = 12;
// 14 + 40 + 12 = 66, so the pixels follow the masks directly.
constexpr std::uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize + kMasksSize;
constexpr std::uint32_t kBitFields = 3;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Low byte first whatever the host's byte order: 0x11223344 is written as 44 33 22 11.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The icon's pixel under (x, y) of the drawn picture, nearest neighbour.
std::size_t SourceIndex(const shell::FileIcon& icon, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height) {
  // Widened to 64 bits so the product cannot overflow. Drawing a 32-wide icon at 48, x = 47 gives
  // 47 * 32 / 48 = 31, the last source column.
  const std::uint64_t sourceX = std::uint64_t{x} * icon.width / width;
  const std::uint64_t sourceY = std::uint64_t{y} * icon.height / height;
  return static_cast<std::size_t>(sourceY * icon.width + sourceX);
}

bool IsDrawable(const shell::FileIcon& icon) {
  const std::size_t pixels = std::size_t{icon.width} * icon.height;
  return pixels > 0 && icon.colour.size() == pixels && icon.mask.size() == pixels;
}

// The icon drawn at width x height as 0xAARRGGBB words, rows top-down.
std::vector<std::uint32_t> IconPixels(const shell::FileIcon& icon, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = SourceIndex(icon, x, y, width, height);
      // The mask's top byte is ignored, and a transparent pixel keeps its colour bits under alpha
      // 0.
      const bool transparent = (icon.mask[at] & 0xFFFFFF) != 0;
      pixels.push_back((icon.colour[at] & 0xFFFFFF) | (transparent ? 0u : 0xFF000000u));
    }
  }
  return pixels;
}

}  // namespace

std::vector<std::uint8_t> WrapIconAsBitmap(const shell::FileIcon& icon, std::uint32_t width, std::uint32_t height) {
  // Rows are rounded up to four bytes, which 32-bit pixels already fill: 48 x 48 gives 48 * 4 * 48
  // = 9216.
  const std::uint32_t imageSize = (width * 32 + 31) / 32 * 4 * height;
  std::vector<std::uint8_t> file;
  file.reserve(kPixelOffset + imageSize);
  file.push_back('B');
  file.push_back('M');
  Put32(file, imageSize + kPixelOffset);
  Put32(file, 0);
  Put32(file, kPixelOffset);
  Put32(file, kInfoHeaderSize);
  Put32(file, width);
  Put32(file, height);  // positive: bottom-up
  Put16(file, 1);
  Put16(file, 32);
  Put32(file, kBitFields);
  Put32(file, imageSize);
  for (int unused = 0; unused < 4; ++unused) Put32(file, 0);  // resolution and palette
  Put32(file, 0xFF0000);
  Put32(file, 0xFF00);
  Put32(file, 0xFF);
  const std::vector<std::uint32_t> pixels = IconPixels(icon, width, height);
  // The test comes before the decrement, so the unsigned row runs from height - 1 to 0 and a
  // height of 0 skips the loop.
  for (std::uint32_t row = height; row-- > 0;) {
    for (std::uint32_t x = 0; x < width; ++x) Put32(file, pixels[std::size_t{row} * width + x]);
  }
  return file;
}

// The pixels go to the image as they are: a decoder would read an icon whose
// alpha is 0 everywhere as a picture without alpha and make it opaque.
IconPtr CreateImageFromIcon(const shell::FileIcon& icon, std::uint32_t width, std::uint32_t height) {
  if (!IsDrawable(icon) || width == 0 || height == 0) return nullptr;
  auto image = std::make_shared<molvo::Image>();
  // The pixel vector is a temporary, so its data is valid only during this call.
  if (!image->LoadMemory(IconPixels(icon, width, height).data(), width, height, 32)) return nullptr;
  image->FlipVertical();
  return image;
}

}  // namespace Qor::Services::Launcher
