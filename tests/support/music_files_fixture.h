// Music files for the music tests: silent WAV files (no samples) with the
// tags our player reads, written with TagLib.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace music_test {

struct Tags {
  std::string title;
  std::string artist;
  std::string album;
  std::string genre;
  std::string composer;
  std::uint32_t track = 0;
};

// Writes `file` (creating its folders); without tags it is a bare WAV file.
void WriteSongFile(const std::filesystem::path& file, const Tags& tags = {});

}  // namespace music_test
