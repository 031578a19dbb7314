/*
 * Recognises a CFC1 container by its length and first word, reads its five remaining header words,
 * and inflates the stream behind them into a heap buffer. Unpack is the whole path: it calls
 * IsContainer, then ReadHeader, then tests the sizes, and only after that allocates and calls the
 * inflate function it was given. That order matters, because ReadHeader and the subtraction in the
 * size test both rely on the header being present. Nothing is kept between calls; the result owns
 * its buffer, and each failure comes back as an empty optional.
 */
#include "texgate/cfc1.h"

#include <new>

namespace texgate::cfc1 {

namespace {

// Assembles a little-endian word byte by byte, so neither the host's byte order nor the alignment
// of the data matters. The bytes 43 46 43 31 give 0x43 + 0x4600 + 0x430000 + 0x31000000 =
// 0x31434643, which is kMagic. There is no bounds check: the caller must make sure that offset + 3
// lies inside the data.
std::uint32_t ReadWord(std::span<const std::uint8_t> data, std::size_t offset) {
  // Each byte is widened to 32 unsigned bits before its shift. Without the cast it would be
  // promoted to a signed int, and a top byte of 0x80 or more shifted by 24 would not fit in one.
  return static_cast<std::uint32_t>(data[offset]) | static_cast<std::uint32_t>(data[offset + 1]) << 8 |
         static_cast<std::uint32_t>(data[offset + 2]) << 16 | static_cast<std::uint32_t>(data[offset + 3]) << 24;
}

}  // namespace

bool IsContainer(std::span<const std::uint8_t> data) {
  // The size test has to come first: it stops short or empty data before ReadWord indexes into it.
  // Exactly 24 bytes with the right magic still count as a container, one with no stream bytes
  // after the header.
  return data.size() >= kHeaderSize && ReadWord(data, 0) == kMagic;
}

Header ReadHeader(std::span<const std::uint8_t> data) {
  // The values fill Header by position, so this order must follow the order in which the struct
  // declares its fields. The last read starts at offset 20 and touches byte 23, the final byte of
  // the header.
  return {ReadWord(data, 4), ReadWord(data, 8), ReadWord(data, 12), ReadWord(data, 16), ReadWord(data, 20)};
}

// The texture is moved out to the caller with its buffer. On each early return after the
// allocation, the unique_ptr frees the buffer, so the failure paths need no cleanup of their own.
std::optional<Texture> Unpack(std::span<const std::uint8_t> data, UncompressFunction uncompress) {
  if (!IsContainer(data)) return std::nullopt;
  Header header = ReadHeader(data);
  // The subtraction cannot wrap, since IsContainer has shown that at least 24 bytes are there.
  // With 100 bytes of data a compressed size of up to 76 passes, and bytes left over after the
  // stream are accepted. Both limits are tested before the allocation, so a header cannot ask for
  // more than 16 MiB (16,777,216 bytes).
  if (!uncompress || header.compressedSize > data.size() - kHeaderSize ||
      header.uncompressedSize > kMaxUncompressedSize) {
    return std::nullopt;
  }
  // The nothrow form returns null when memory runs out, which the next test turns into an empty
  // result instead of an exception. The bytes start out uninitialised, and the size stored here is
  // only the header's claim until the inflate has succeeded.
  Texture texture{header.width, header.height, header.uncompressedSize,
                  std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[header.uncompressedSize])};
  if (!texture.data) return std::nullopt;
  // zlib uses this variable both ways: going in it is the room in the buffer, coming out it is the
  // number of bytes written. It needs zlib's own type because the function takes its address, and
  // that type can be wider than the 32-bit header field.
  uLongf inflatedSize = header.uncompressedSize;
  // The room passed in keeps zlib from writing beyond the buffer. A stream that inflates to more
  // than the header declares ends in an error code, as a damaged or cut-off one does, and the
  // partly filled buffer is dropped.
  if (uncompress(texture.data.get(), &inflatedSize, data.data() + kHeaderSize, header.compressedSize) != Z_OK) {
    return std::nullopt;
  }
  // A stream may inflate to less than the header declares. If 4096 bytes are declared and 1024
  // come out, size becomes 1024 while the allocation stays at 4096, so readers must go by size.
  // glCompressedTexImage2D passes this value on as the image size, and the cap keeps it within a
  // GLsizei.
  texture.size = inflatedSize;
  return texture;
}

}  // namespace texgate::cfc1
