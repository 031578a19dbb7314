// Pictures made by the imaging tests themselves: patterns in memory, their
// encoded bytes, and files written from them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/imaging/codecs.h"
#include "platform/imaging/pixels.h"

namespace imaging_test {

// A smooth pattern: red grows left to right, green top to bottom, blue is
// fixed; alpha (32-bit pictures) grows top to bottom as well.
inline imaging::Pixels Gradient(std::uint32_t width, std::uint32_t height,
                                imaging::PixelFormat format = imaging::PixelFormat::Format24bppRGB) {
  imaging::Pixels pixels;
  EXPECT_EQ(imaging::Allocate(width, height, format, pixels), imaging::S_OK);
  const std::size_t bytes = imaging::BytesPerPixel(format);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = pixels.Row(y) + x * bytes;
      pixel[0] = 96;
      pixel[1] = static_cast<std::uint8_t>(y * 255 / std::max(1u, height - 1));
      pixel[2] = static_cast<std::uint8_t>(x * 255 / std::max(1u, width - 1));
      if (bytes == 4) pixel[3] = static_cast<std::uint8_t>(64 + y * 191 / std::max(1u, height - 1));
    }
  }
  return pixels;
}

inline std::vector<std::uint8_t> Encoded(imaging::codecs::Container container, const imaging::Pixels& pixels,
                                         int quality = 90) {
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(imaging::codecs::Encode(container, pixels, quality, bytes), imaging::S_OK);
  return bytes;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace imaging_test
