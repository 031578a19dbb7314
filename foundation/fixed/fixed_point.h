// 16.16 fixed-point helpers: a float's bits to 16.16, and sine/cosine of a
// 16.16 angle by CORDIC. Integer operations only. Pure functions.
#pragma once

#include <cstdint>

// The 16.16 value of the IEEE 754 single whose bits are `floatBits`.
// Magnitudes from 2^15 up overflow as the bits shifted out are lost; infinities,
// NaNs and magnitudes of 2^32 and more give 0; tiny non-zero values give +-1.
std::int32_t FloatToFixed(std::uint32_t floatBits);

// Sine and cosine of a 16.16 angle in radians, as 16.16 values in [-65536, 65536].
void FixedSinCos(std::int32_t angle, std::int32_t* sine, std::int32_t* cosine);
