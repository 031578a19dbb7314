// CFC1 compressed textures: a 24-byte header and a zlib stream whose inflated
// bytes are texture data in the compressed format the uploader names.
//
//   offset 0  "CFC1" (0x31434643)   offset 12 height
//   offset 4  reserved              offset 16 compressed size (zlib bytes)
//   offset 8  width                 offset 20 uncompressed size
//   offset 24 the zlib stream
//
// Texture files are outside input: the stream must lie inside the data given,
// and the inflated size is capped. zlib's one-call inflate is passed in (texgate
// loads it at run time). Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <zlib.h>

namespace texgate::cfc1 {

inline constexpr std::uint32_t kMagic = 0x31434643;
inline constexpr std::size_t kHeaderSize = 24;
// The largest inflated texture accepted: a 2048 x 2048 level at 32 bits per pixel.
inline constexpr std::uint32_t kMaxUncompressedSize = 16u << 20;

using UncompressFunction = decltype(&::uncompress);

struct Header {
  std::uint32_t reserved = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
};

struct Texture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t size = 0;  // inflated bytes in `data`
  std::unique_ptr<std::uint8_t[]> data;
};

// Whether the data is a container: at least a header's worth, starting with the magic.
bool IsContainer(std::span<const std::uint8_t> data);

// The header of a container (call only when IsContainer).
Header ReadHeader(std::span<const std::uint8_t> data);

// Inflates a container. Nothing when its stream does not fit in the data,
// its uncompressed size is over the cap, the buffer cannot be had, zlib is
// missing (null) or the stream is damaged.
std::optional<Texture> Unpack(std::span<const std::uint8_t> data, UncompressFunction uncompress);

}  // namespace texgate::cfc1
