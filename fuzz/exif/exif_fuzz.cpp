// Reads arbitrary bytes as a JPEG file's EXIF orientation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/imaging/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto orientation = ReadExifOrientation(std::span<const std::uint8_t>(data, size));
  const std::uint32_t turn = ClockwiseTurnOf(orientation);
  if (turn != 0 && turn != 90 && turn != 180 && turn != 270) __builtin_trap();
  return 0;
}
