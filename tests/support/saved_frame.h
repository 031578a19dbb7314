// The pictures our programs save as PNG (the shell's frames, the Today host's
// screen), read by tests while the program may be writing them. Tests that use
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

// The picture in the file as 32-bit pixels (bytes B, G, R, A); nothing while
// it cannot be read whole.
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
