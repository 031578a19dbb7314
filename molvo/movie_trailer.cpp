/*
 * Recognises a trailer by the relation between its two halves alone, without reading the content
 * before it, and appends one whose first half is drawn from a hash of the content.
 */
#include "molvo/movie_trailer.h"

namespace molvo {

bool HasMovieTrailer(std::span<const std::uint8_t> file) {
  if (file.size() < kMovieTrailerSize) return false;
  const auto trailer = file.last(kMovieTrailerSize);
  for (std::size_t i = 0; i < kMovieTrailerKey.size(); ++i) {
    if ((trailer[i] ^ kMovieTrailerKey[i]) != trailer[32 + i]) return false;
  }
  return true;
}

void AppendMovieTrailer(std::vector<std::uint8_t>& file) {
  // Sealing a file that already ends in a trailer changes nothing, so trailers never stack up.
  if (HasMovieTrailer(file)) return;
  // A: an FNV-1a walk over the content, one byte of state per position.
  std::array<std::uint8_t, 32> a{};
  std::uint32_t hash = 2166136261u;
  for (std::uint8_t byte : file) hash = (hash ^ byte) * 16777619u;
  for (std::uint8_t& byte : a) {
    hash = (hash ^ 0x5a) * 16777619u;
    byte = static_cast<std::uint8_t>(hash >> 24);
  }
  file.insert(file.end(), a.begin(), a.end());
  for (std::size_t i = 0; i < a.size(); ++i) file.push_back(a[i] ^ kMovieTrailerKey[i]);
}

}  // namespace molvo
