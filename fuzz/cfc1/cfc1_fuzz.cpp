// Feeds arbitrary texture data to the CFC1 unpacker, as glCompressedTexImage2D does.

#include <cstddef>
#include <cstdint>
#include <span>

#include "texgate/cfc1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  if (!texgate::cfc1::IsContainer(bytes)) return 0;
  if (auto texture = texgate::cfc1::Unpack(bytes, &::uncompress)) {
    volatile std::uint8_t sink = texture->size ? texture->data[texture->size - 1] : 0;
    (void)sink;
  }
  return 0;
}
