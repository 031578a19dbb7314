// Short videos made by the tests themselves: a few MPEG-4 frames of a flat
// colour in an MP4 file, written with FFmpeg's libraries.
#pragma once

#include <cstdint>
#include <filesystem>

// Writes `frames` frames of width x height in the colour (r, g, b); false on failure.
bool WriteTestVideo(const std::filesystem::path& file, int width, int height, int frames, std::uint8_t r,
                    std::uint8_t g, std::uint8_t b);
