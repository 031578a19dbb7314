// Little-endian integers in byte buffers, the order in which bitmap (BMP)
// files store them. The caller makes sure the bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging {

inline std::uint16_t ReadU16(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}
inline std::uint32_t ReadU32(std::span<const std::uint8_t> data, std::size_t at) {
  return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (std::uint32_t{data[at + 3]} << 24);
}

inline void WriteU16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void WriteU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace imaging
