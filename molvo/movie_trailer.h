// The 64-byte trailer at the end of movie files.
//
// Two blocks of 32 bytes, A then B, where B is A combined byte by byte by
// exclusive or with the trailer key below; the shell checks it before it
// loads a ".molvo" start movie, and the engine's loader ignores a trailing
// block that matches it. Movie files are sealed with `AppendMovieTrailer`
// (the molvo_seal tool). Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace molvo {

inline constexpr std::size_t kMovieTrailerSize = 64;

// The trailer key shared by the shell and the movie files it accepts.
inline constexpr std::array<std::uint8_t, 32> kMovieTrailerKey = {
    0x4c, 0x75, 0x6d, 0x76, 0x69, 0x6b, 0x9e, 0x21, 0x7a, 0xc3, 0x58, 0x0f, 0xe6, 0x3b, 0x91, 0xd4,
    0x2f, 0x86, 0x6a, 0xb1, 0x13, 0xcd, 0x70, 0x45, 0xf8, 0x0a, 0x97, 0x5e, 0xa2, 0x34, 0xeb, 0x19};

// Whether `file` ends with a trailer made with the key.
bool HasMovieTrailer(std::span<const std::uint8_t> file);

// Appends a trailer (A derived from the content) unless one is there.
void AppendMovieTrailer(std::vector<std::uint8_t>& file);

}  // namespace molvo
