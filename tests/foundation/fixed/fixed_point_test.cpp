/*
 * Checks the conversion of float bit patterns to signed 16.16 fixed point, and a sine and cosine
 * that take and return that format. Conversion results are compared exactly, including overflow,
 * tiny values, infinity and NaN. The sine and cosine are exact at zero and otherwise held to a
 * tolerance, first at the quarter turns and then over a sweep of angles. Two small helpers hide
 * the raw-bit argument and the output pointers of the functions under test.
 */
#include "foundation/fixed/fixed_point.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

std::int32_t FixedOf(float value) { return FloatToFixed(std::bit_cast<std::uint32_t>(value)); }

// Tiny nonzero values give one step with their sign, not 0, down to 2^-121. Large values keep the
// low 32 bits of value * 65536: 2^32 + 2^9 becomes 2^48 + 2^25, which leaves 2^25.
TEST(FloatToFixed, ConvertsTheTableOfValues) {
  struct Case {
    float value;
    std::int32_t expected;
  } cases[] = {
      {1.0f, 0x10000},
      {-2.5f, -0x28000},
      {0.0f, 0},
      {-0.0f, 0},
      {0.5f, 0x8000},
      {1e-10f, 1},
      {-1e-10f, -1},
      {40000.0f, static_cast<std::int32_t>(0x9C400000u)},  // overflows: bits shifted out are lost
      {1e20f, 0},
      {32767.5f, 0x7FFF8000},
      {65536.0f, 0},             // wraps: the low 32 bits of 2^32
      {4294967808.0f, 1 << 25},  // 2^32 + 2^9: the low bits are kept
      {549755813888.0f, 0},      // 2^39 and more
      {0x1p-121f, 1},            // the smallest exponent that gives a step
      {0x1p-122f, 0},
      {0x1p-140f, 0},  // subnormal
  };
  for (const Case& c : cases) EXPECT_EQ(FixedOf(c.value), c.expected) << c.value;
}

TEST(FloatToFixed, InfinityAndNaNGiveZero) {
  EXPECT_EQ(FixedOf(INFINITY), 0);
  EXPECT_EQ(FixedOf(-INFINITY), 0);
  EXPECT_EQ(FixedOf(NAN), 0);
}

TEST(FloatToFixed, TruncatesTowardZero) {
  EXPECT_EQ(FixedOf(1.0f / 3.0f), 21845);  // 0.33333 * 65536 = 21845.33
  // Rounding down would give -21846 here.
  EXPECT_EQ(FixedOf(-1.0f / 3.0f), -21845);
}

struct SinCos {
  std::int32_t sine;
  std::int32_t cosine;
};

SinCos Compute(std::int32_t angle) {
  SinCos result{};
  FixedSinCos(angle, &result.sine, &result.cosine);
  return result;
}

TEST(FixedSinCos, ZeroIsExact) {
  SinCos r = Compute(0);
  EXPECT_EQ(r.sine, 0);
  EXPECT_EQ(r.cosine, 65536);
}

TEST(FixedSinCos, QuarterTurnsAreNearTheirValues) {
  struct Case {
    std::int32_t angle;
    double sine;
    double cosine;
  } cases[] = {
      {102944, 1.0, 0.0},                            // pi/2
      {-102944, -1.0, 0.0},                          // -pi/2
      {205887, 0.0, -1.0},                           // pi
      {51472, 0.7071, 0.7071}, {308831, -1.0, 0.0},  // 3pi/2
  };
  for (const Case& c : cases) {
    SinCos r = Compute(c.angle);
    // 0.002 is about 131 steps of 1/65536.
    EXPECT_NEAR(r.sine / 65536.0, c.sine, 0.002) << c.angle;
    EXPECT_NEAR(r.cosine / 65536.0, c.cosine, 0.002) << c.angle;
    EXPECT_LE(std::abs(r.sine), 65536);
    EXPECT_LE(std::abs(r.cosine), 65536);
  }
}

TEST(FixedSinCos, FullTurnIsRemoved) {
  const std::int32_t small = 6554;  // about 0.1 rad
  // The turn is four truncated quarters, 411772, slightly under the true 411774.8. The results
  // must match bit for bit, not just closely.
  const std::int32_t twoPi = 102943 * 4;
  SinCos a = Compute(small);
  SinCos b = Compute(small + twoPi);
  EXPECT_EQ(a.sine, b.sine);
  EXPECT_EQ(a.cosine, b.cosine);
}

TEST(FixedSinCos, StaysCloseToTheTrueValuesOverTheCircle) {
  // The range is about 7.6 radians each way, more than a full turn in both directions.
  for (std::int32_t angle = -500000; angle <= 500000; angle += 997) {
    SinCos r = Compute(angle);
    // The reference angle drops the two lowest bits, so 997 counts as 249 / 16384.
    double radians = (angle >> 2) / 16384.0;
    EXPECT_NEAR(r.sine / 65536.0, std::sin(radians), 0.003) << angle;
    EXPECT_NEAR(r.cosine / 65536.0, std::cos(radians), 0.003) << angle;
  }
}

}  // namespace
