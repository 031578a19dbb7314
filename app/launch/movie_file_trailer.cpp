/*
 * Checks a movie file by reading its last two blocks and testing that the second equals the first
 * XORed with the trailer key.
 */
#include "app/launch/movie_file_trailer.h"

#include <array>
#include <cstdint>

#include "foundation/filestream/file_stream.h"
#include "molvo/movie_trailer.h"

namespace Lumvik {

namespace {
// Both sizes follow the key's length: a 32-byte key gives a 64-byte trailer.
constexpr std::int32_t kBlockSize = static_cast<std::int32_t>(molvo::kMovieTrailerKey.size());
constexpr std::int32_t kTrailerSize = 2 * kBlockSize;
}  // namespace

bool VerifyMovieFileTrailer(const BString& path) {
  FileStream file;
  if (!file.Open(path.text())) return false;
  const std::uint32_t size = file.GetSize();
  if (size < static_cast<std::uint32_t>(kBlockSize)) return true;
  if (size < static_cast<std::uint32_t>(kTrailerSize)) return false;
  // A seek to position 0 (a file of exactly 64 bytes) counts as failed.
  if (file.Seek(-kTrailerSize, FileStream::FromEnd) == 0) return false;
  std::array<std::uint8_t, kBlockSize> a{};
  std::array<std::uint8_t, kBlockSize> b{};
  // A short read counts as failure. In a 100-byte file the seek lands on 36, so `a` takes bytes 36
  // to 67 and `b` bytes 68 to 99.
  if (file.Read(a.data(), kBlockSize) != kBlockSize || file.Read(b.data(), kBlockSize) != kBlockSize) return false;
  file.Close();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (static_cast<std::uint8_t>(a[i] ^ molvo::kMovieTrailerKey[i]) != b[i]) return false;
  }
  return true;
}

}  // namespace Lumvik
