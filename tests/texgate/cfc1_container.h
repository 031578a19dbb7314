// Builds CFC1 containers for the tests: the 24-byte header and a zlib stream.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace texgate_test {

struct Cfc1Fields {
  std::uint32_t reserved = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// The container of `payload`; its size fields give the stream's and the payload's sizes.
inline std::vector<std::uint8_t> MakeCfc1(const std::vector<std::uint8_t>& payload, Cfc1Fields fields) {
  uLongf streamSize = compressBound(payload.size());
  std::vector<std::uint8_t> container(24 + streamSize);
  compress2(container.data() + 24, &streamSize, payload.data(), payload.size(), Z_BEST_COMPRESSION);
  container.resize(24 + streamSize);
  PutWord(container, 0, 0x31434643);
  PutWord(container, 4, fields.reserved);
  PutWord(container, 8, fields.width);
  PutWord(container, 12, fields.height);
  PutWord(container, 16, static_cast<std::uint32_t>(streamSize));
  PutWord(container, 20, static_cast<std::uint32_t>(payload.size()));
  return container;
}

}  // namespace texgate_test
