/*
 * Computes points on an ellipse in 16.16 from whole degrees. The angle gives a sine and cosine,
 * Scale multiplies one by its radius, and the centre is added.
 */
#include "operators/kinring/ellipse.h"

#include <bit>

#include "foundation/fixed/fixed_point.h"
#include "foundation/log/debug_printf.h"

namespace Lumvik::Operator::Zeb::Kinring {

namespace {

// Whole numbers as 16.16 (wrapping like the device's shift).
std::int32_t WholeToFixed(std::int32_t whole) {
  // Whole numbers from -32768 to 32767 keep their value; 40000 turns negative.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole) << 16);
}

struct SineCosine {
  std::int32_t sine;
  std::int32_t cosine;
};

SineCosine AngleOf(std::int32_t degrees) {
  constexpr double kRadiansPerDegree = 0.017444444444444446;  // 3.14 / 180
  constexpr double kShift = 3.14;
  // The shift starts the circle half a turn away: 0 degrees gives -3.14, a point left of the
  // centre, and 180 gives about 0, to its right.
  const float radians = static_cast<float>(degrees * kRadiansPerDegree - kShift);
  SineCosine result{};
  FixedSinCos(FloatToFixed(std::bit_cast<std::uint32_t>(radians)), &result.sine, &result.cosine);
  return result;
}

}  // namespace

Ellipse::Ellipse(std::int32_t radiusX, std::int32_t radiusY)
    : m_RadiusX(WholeToFixed(radiusX)), m_RadiusY(WholeToFixed(radiusY)) {
  DebugPrintf(u"QorKinring QorKinring::Ellipse()");
}

void Ellipse::SetCenter(std::int32_t x, std::int32_t y) {
  m_CenterX = WholeToFixed(x);
  m_CenterY = WholeToFixed(y);
}

std::int32_t Ellipse::Scale(std::int32_t unit, std::int32_t radius) {
  // Halving the larger factor and shifting by 15 makes up the 16 bits of a 16.16 product: 0.5
  // (32768) times 10 (655360) is 327680 * 32768 >> 15 = 327680, or 5.
  const std::int64_t product = radius > unit ? std::int64_t{radius >> 1} * unit : std::int64_t{unit >> 1} * radius;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(product >> 15)));
}

std::int32_t Ellipse::GetPosX(std::int32_t degrees) const {
  // Added as unsigned, so an overflow wraps instead of being undefined.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_CenterX) +
                                   static_cast<std::uint32_t>(Scale(AngleOf(degrees).cosine, m_RadiusX)));
}

std::int32_t Ellipse::GetPosY(std::int32_t degrees) const {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_CenterY) +
                                   static_cast<std::uint32_t>(Scale(AngleOf(degrees).sine, m_RadiusY)));
}

}  // namespace Lumvik::Operator::Zeb::Kinring
