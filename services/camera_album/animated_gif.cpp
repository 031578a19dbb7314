/*
 * Walks a GIF block by block without decoding it, counts the images that are complete, and stops
 * at the second one. Cursor does the moving, and a false from it ends the walk, so a cut-off image
 * is not counted.
 */
#include "services/camera_album/animated_gif.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace Lumvik::Services::CameraAlbum {

namespace {

constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControl = 0xF9;

// A cursor that refuses to move past the end of the data.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}
  bool Skip(std::size_t count) {
    // at_ never exceeds the size, so this subtraction cannot wrap, while at_ + count might.
    if (count > data_.size() - at_) return false;
    at_ += count;
    return true;
  }
  bool Read(std::uint8_t& byte) {
    if (at_ == data_.size()) return false;
    byte = data_[at_++];
    return true;
  }
  std::size_t Position() const { return at_; }
  // Not bounds-checked: the position must be one the cursor has already read past.
  std::uint8_t At(std::size_t position) const { return data_[position]; }

  // Data sub-blocks: each a length byte and that many bytes, a zero length ends them.
  bool SkipSubBlocks() {
    for (std::uint8_t length = 0;;) {
      if (!Read(length)) return false;
      if (length == 0) return true;
      if (!Skip(length)) return false;
    }
  }
  // A colour table when the flags say there is one.
  bool SkipColourTable(std::uint8_t flags) { return (flags & 0x80) == 0 || Skip(3u << ((flags & 7) + 1)); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

}  // namespace

bool IsAnimatedGif(std::span<const std::uint8_t> gif) {
  if (gif.size() < 13 || std::memcmp(gif.data(), "GIF8", 4) != 0 || (gif[4] != '7' && gif[4] != '9') || gif[5] != 'a') {
    return false;
  }
  Cursor cursor(gif);
  std::uint8_t flags = 0;
  // Past the signature and the screen's width and height, then the flags, then two more bytes: the
  // 13 bytes tested above.
  if (!cursor.Skip(6 + 4) || !cursor.Read(flags) || !cursor.Skip(2) || !cursor.SkipColourTable(flags)) return false;
  int images = 0;
  // Position 0 lies in the signature, so it can never be a real one.
  std::size_t graphicControl = 0;  // position of the remembered block-size byte, 0 for none
  for (std::uint8_t block = 0; images < 2 && cursor.Read(block) && block != kTrailer;) {
    if (block == kExtension) {
      std::uint8_t label = 0;
      if (!cursor.Read(label)) break;
      // Remembered before the sub-blocks are skipped; that skip reads this byte, so the later At
      // stays inside the data.
      if (label == kGraphicControl) graphicControl = cursor.Position();
      if (!cursor.SkipSubBlocks()) break;
    } else if (block == kImage) {
      // A graphic control block is judged only when an image follows it, and its size must be 4.
      // Otherwise the walk ends without counting that image.
      if (graphicControl != 0 && cursor.At(graphicControl) != 4) break;
      std::uint8_t imageFlags = 0;
      // Skips the image's place and size, its own colour table if it has one, the code size byte
      // and the compressed data.
      if (!cursor.Skip(8) || !cursor.Read(imageFlags) || !cursor.SkipColourTable(imageFlags) || !cursor.Skip(1) ||
          !cursor.SkipSubBlocks()) {
        break;
      }
      ++images;
      // The block applies to one image only, so the next image starts without one.
      graphicControl = 0;
    } else {
      break;
    }
  }
  return images >= 2;
}

bool IsAnimatedGifFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::ifstream file(path, std::ios::binary);
  // Tested before the buffer is made, because a failed file_size returns the largest value.
  if (error || !file) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMaxGifProbeBytes)));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Keeps only the bytes really read; an empty result fails the signature test.
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return IsAnimatedGif(bytes);
}

}  // namespace Lumvik::Services::CameraAlbum
