// 16.16 fixed-point helpers: a float's bits to 16.16, and sine/cosine of a
// 16.16 angle by CORDIC. Integer operations only. Pure functions.
#pragma once

#include <cstdint>

// The 16.16 value of the IEEE 754 single whose bits are `floatBits`,
// truncated toward zero. Magnitudes from 2^-16 up to below 2^15 convert with
// their sign. From 2^15 up the result wraps: only the low 32 bits of the
// shifted mantissa are kept (so 2^16 itself gives 0), and magnitudes of 2^39
// and more, infinities and NaNs give 0. Non-zero magnitudes below 2^-16 give
// +-1, except those with an exponent field of 0 to 5 (below 2^-121,
// subnormals included), which give 0 like zero itself.
std::int32_t FloatToFixed(std::uint32_t floatBits);

// Sine and cosine of a 16.16 angle in radians, as 16.16 values in [-65536, 65536].
void FixedSinCos(std::int32_t angle, std::int32_t* sine, std::int32_t* cosine);
