// The frames the lumvik program saves (the PNG file LUMVIK_FRAME_PNG names),
// read by process tests while the shell may be writing them. Tests that use
// it link lumvik_imaging_codec.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/imaging/codecs.h"

namespace lumvik_test {

// The frame in the file as 32-bit pixels (bytes B, G, R, A; 240 x 268, the
// device window); nothing while it cannot be read whole.
inline std::optional<imaging::Pixels> ReadSavedFrame(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  imaging::Pixels frame;
  if (imaging::Failed(imaging::codecs::Decode(imaging::codecs::Container::Png, bytes, 0, 0, frame)) ||
      frame.format != imaging::PixelFormat::Format32bppARGB) {
    return std::nullopt;
  }
  return frame;
}

}  // namespace lumvik_test
