// The orientation a camera wrote into a JPEG file's EXIF block (tag 0x0112):
// 1 upright, 3 upside down, 6 to be turned a quarter clockwise, 8 a quarter
// anticlockwise (2, 4, 5 and 7 are the mirrored forms).
//
// The bytes are outside input: every offset is checked against the data, and
// anything that is not a well-formed EXIF block gives no orientation. Pure
// functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The orientation of the JPEG file `jpeg`, or nothing when it has none.
std::optional<std::uint16_t> ReadExifOrientation(std::span<const std::uint8_t> jpeg);

// The clockwise turn, in degrees, that shows a picture of that orientation
// upright: 3 -> 180, 6 -> 90, 8 -> 270, anything else (or none) -> 0.
std::uint32_t ClockwiseTurnOf(std::optional<std::uint16_t> orientation);
