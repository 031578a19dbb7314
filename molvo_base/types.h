// Small value types of the engine: colours, rectangles, vectors and the
// hash by which the engine names types and keys.
//
// Plain values; safe on any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace molvo {

// A colour of four bytes, as the engine keeps it. `FromArgb` and `ToArgb`
// cross the 0xAARRGGBB word that scripts and the registry use.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  static constexpr Color FromArgb(std::uint32_t argb) {
    return Color{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                 static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
  }
  constexpr std::uint32_t ToArgb() const {
    return (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
  }
  friend bool operator==(const Color&, const Color&) = default;
};
static_assert(sizeof(Color) == 4);

// A rectangle of four raw 16.16 values: left, top, right, bottom.
struct RectF {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const RectF&, const RectF&) = default;
};
static_assert(sizeof(RectF) == 16);

inline constexpr std::int32_t kFixedOne = 1 << 16;

struct Vector3 {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  friend bool operator==(const Vector3&, const Vector3&) = default;
};

// Three raw 16.16 components.
struct Vector3F {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  friend bool operator==(const Vector3F&, const Vector3F&) = default;
};

// The engine's 31-bit name hash: start at 5381, for each 16-bit unit
// multiply by 33 and add the unit (32-bit arithmetic), clear the top bit.
constexpr std::int32_t HashName(std::u16string_view name) {
  std::uint32_t hash = 5381;
  for (char16_t unit : name) hash = hash * 33 + unit;
  return static_cast<std::int32_t>(hash & 0x7FFFFFFF);
}

}  // namespace molvo
