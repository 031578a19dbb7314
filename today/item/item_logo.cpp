/*
 * Computes the logo pixel by pixel from its distance to the centre: black outside, then a white
 * ring, then a disc shaded from top to bottom. Black stays opaque here, because the canvas
 * recognises transparency by colour.
 */
#include "today/item/item_logo.h"

#include <cmath>
#include <cstdint>

#include "today/common/item_canvas.h"

namespace today {

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRing{0xFF, 0xFF, 0xFF};
constexpr Rgb kDiscTop{0x38, 0x9C, 0xE8};
constexpr Rgb kDiscBottom{0x10, 0x40, 0x90};
constexpr double kRingOuter = 90.0;
constexpr double kRingInner = 80.0;

std::uint8_t Blend(std::uint8_t from, std::uint8_t to, double share) {
  return static_cast<std::uint8_t>(std::lround(from + (to - from) * share));
}

Rgb LogoColour(int x, int y) {
  // The centre is 92. Along the middle row, columns 2 to 11 are ring and the disc starts at column
  // 12, where the distance is exactly 80.
  const double centre = (kLogoSize - 1) / 2.0;
  const double distance = std::hypot(x - centre, y - centre);
  if (distance > kRingOuter) return kBlack;
  if (distance > kRingInner) return kRing;
  // Halfway down, at y = 92, the share is 0.5 and red is 56 + (16 - 56) * 0.5 = 36.
  const double share = static_cast<double>(y) / (kLogoSize - 1);
  return Rgb{Blend(kDiscTop.r, kDiscBottom.r, share), Blend(kDiscTop.g, kDiscBottom.g, share),
             Blend(kDiscTop.b, kDiscBottom.b, share)};
}

}  // namespace

imaging::Pixels LoadItemLogo() {
  imaging::Pixels logo;
  logo.width = logo.height = kLogoSize;
  logo.format = imaging::PixelFormat::Format32bppARGB;
  logo.stride = static_cast<std::size_t>(kLogoSize) * 4;
  logo.bytes.resize(logo.stride * kLogoSize);
  for (int y = 0; y < kLogoSize; ++y) {
    std::uint8_t* pixel = logo.Row(y);
    for (int x = 0; x < kLogoSize; ++x, pixel += 4) {
      const Rgb colour = LogoColour(x, y);
      pixel[0] = colour.b;
      pixel[1] = colour.g;
      pixel[2] = colour.r;
      pixel[3] = 0xFF;
    }
  }
  return logo;
}

}  // namespace today
