// The video thumbnailer: the first picture of a video file, scaled to fit a
// box with its aspect kept, as 32-bit ARGB pixels (top-down rows).
//
// Stands for the phone's video thumbnail object; here FFmpeg's libraries
// decode the file, in a module loaded on the first call (ffmpeg_decoder.h).
// Video files are outside input: a stream whose frame is larger than
// kMaxVideoSide on a side is refused, and at most kMaxPacketsRead packets
// are read while looking for the first picture.
// Any thread may call; calls keep no state between them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/imaging/pixels.h"

namespace video {

inline constexpr int kMaxVideoSide = 8192;
inline constexpr int kMaxPacketsRead = 2000;

// The first picture of `path` scaled to fit boxWidth x boxHeight, or
// nothing when the file holds no decodable video.
std::optional<imaging::Pixels> GrabThumbnail(const std::filesystem::path& path, std::uint32_t boxWidth,
                                             std::uint32_t boxHeight);

}  // namespace video
