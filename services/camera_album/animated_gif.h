// Whether a GIF picture is animated: it holds at least two images.
//
// The bytes are outside input: the walk checks every length against the
// data and stops at the first thing it does not know. A file is read only up
// to kMaxGifProbeBytes (two frames lie far earlier in any real file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace Lumvik::Services::CameraAlbum {

inline constexpr std::size_t kMaxGifProbeBytes = std::size_t{16} << 20;

bool IsAnimatedGif(std::span<const std::uint8_t> gif);
// False when the file cannot be read.
bool IsAnimatedGifFile(const std::filesystem::path& path);

}  // namespace Lumvik::Services::CameraAlbum
