/*
 * Converts float bits to fixed point and computes sine and cosine with integer arithmetic. The
 * trigonometry works in Q14, where 16384 is 1, so the angle is divided by four on entry and the
 * results multiplied by four at the end. In between, the angle is folded into the first quadrant,
 * CORDIC steps turn a vector through it, and the quadrant restores the signs.
 */
#include "foundation/fixed/fixed_point.h"

namespace {

// atan(2^-i) for i = 0..14 in Q16 (65536 = 1 radian).
constexpr std::uint16_t kArcTangents[15] = {51472, 30386, 16055, 8150, 4091, 2047, 1024, 512,
                                            256,   128,   64,    32,   16,   8,    4};
constexpr std::int32_t kGain = 9949;  // 0.60725 in Q14
constexpr std::int32_t kTwoPi = 102943;
constexpr std::int32_t kPi = 51471;
constexpr std::int32_t kHalfPi = 25736;
constexpr std::int32_t kThreeHalfPi = 77207;
constexpr std::int32_t kOne = 16384;

std::int32_t Clamp(std::int32_t value) { return value < -kOne ? -kOne : (value > kOne ? kOne : value); }

}  // namespace

std::int32_t FloatToFixed(std::uint32_t floatBits) {
  std::uint32_t mantissa = (floatBits & 0x7FFFFFu) | 0x800000u;
  std::uint32_t exponent = (floatBits >> 23) & 0xFFu;
  // The shift needed is exponent - 134, and adding 122 gives the same modulo 256. For 1.0 the
  // exponent 127 gives 249, read as -7, and 0x800000 >> 7 is 0x10000.
  auto shift = static_cast<std::int8_t>(static_cast<std::uint8_t>(exponent + 122));
  std::uint32_t result;
  if (shift > 0) {
    result = shift >= 32 ? 0 : mantissa << shift;
  } else if (shift >= -23) {
    result = mantissa >> -shift;
  } else {
    result = 1;
  }
  if (floatBits & 0x80000000u) result = 0u - result;
  return static_cast<std::int32_t>(result);
}

void FixedSinCos(std::int32_t angle, std::int32_t* sine, std::int32_t* cosine) {
  if (angle == 0) {
    *sine = 0;
    *cosine = 0x10000;
    return;
  }
  std::int32_t a = angle >> 2;  // to Q14
  std::int32_t remainder = a % kTwoPi;
  std::int32_t sign = remainder < 0 ? -1 : 1;
  std::int32_t r = remainder < 0 ? -remainder : remainder;

  int quadrant;
  if (r < kHalfPi) {
    quadrant = 0;
  } else if (r < kPi) {
    quadrant = 1;
    r = kPi - r;
  } else if (r < kThreeHalfPi) {
    quadrant = 2;
    r = r - kPi;
  } else {
    quadrant = 3;
    r = kTwoPi - r;
  }

  // Starting from the gain cancels the growth of the 15 rotations, so no scaling follows. For r =
  // 16384 the first step gives x = y = 9949 and z = 3516.
  std::int32_t x = kGain, y = 0, z = r;
  for (int i = 0; i < 15; ++i) {
    std::int32_t d = z < 0 ? -1 : 1;
    // d * value * 2^(14-i) >> 14 is the value shifted right by i, with the sign of d.
    std::int32_t nextX = x - ((d * y * (1 << (14 - i))) >> 14);
    std::int32_t nextY = y + ((d * x * (1 << (14 - i))) >> 14);
    x = nextX;
    y = nextY;
    z -= d * (kArcTangents[i] >> 2);
  }
  // Rounding may carry a coordinate just past 1; clamping keeps the results within 65536 either
  // way.
  x = Clamp(x);
  y = Clamp(y);

  std::int32_t s, c;
  // Sine is odd and cosine even, so the angle's sign enters only s.
  switch (quadrant) {
    case 0:
      s = sign * y;
      c = x;
      break;
    case 1:
      s = sign * y;
      c = -x;
      break;
    case 2:
      s = -sign * y;
      c = -x;
      break;
    default:
      s = -sign * y;
      c = x;
      break;
  }
  *sine = s * 4;
  *cosine = c * 4;
}
