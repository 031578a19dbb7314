// The entry point of the FFmpeg decoding module (see video_thumbnail.h, which
// loads it): the first picture of the video file at `path` scaled to fit
// boxWidth x boxHeight into `thumbnail`; false when the file holds no
// decodable video. Any thread may call; calls keep no state between them.
#pragma once

#include <cstdint>

#include "platform/imaging/pixels.h"

extern "C" bool LumvikDecodeVideoThumbnail(const char* path, std::uint32_t boxWidth, std::uint32_t boxHeight,
                                           imaging::Pixels* thumbnail);
