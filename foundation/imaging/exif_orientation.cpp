#include "foundation/imaging/exif_orientation.h"

#include <cstring>

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// Reads the TIFF structure of an EXIF block in its byte order.
class TiffReader {
 public:
  explicit TiffReader(std::span<const std::uint8_t> tiff) : tiff_(tiff) {}

  bool ReadByteOrder() {
    if (tiff_.size() < 8) return false;
    if (tiff_[0] == 'I' && tiff_[1] == 'I') {
      littleEndian_ = true;
    } else if (tiff_[0] == 'M' && tiff_[1] == 'M') {
      littleEndian_ = false;
    } else {
      return false;
    }
    return U16(2) == 42;
  }

  bool Has(std::size_t offset, std::size_t size) const {
    return offset <= tiff_.size() && size <= tiff_.size() - offset;
  }
  std::uint16_t U16(std::size_t at) const {
    return littleEndian_ ? static_cast<std::uint16_t>(tiff_[at] | tiff_[at + 1] << 8)
                         : static_cast<std::uint16_t>(tiff_[at] << 8 | tiff_[at + 1]);
  }
  std::uint32_t U32(std::size_t at) const {
    const std::uint32_t high = U16(littleEndian_ ? at + 2 : at);
    const std::uint32_t low = U16(littleEndian_ ? at : at + 2);
    return high << 16 | low;
  }

  // The orientation entry of the first directory.
  std::optional<std::uint16_t> Orientation() const {
    const std::size_t directory = U32(4);
    if (!Has(directory, 2)) return std::nullopt;
    const std::size_t entries = U16(directory);
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t entry = directory + 2 + i * 12;
      if (!Has(entry, 12)) return std::nullopt;
      if (U16(entry) != kOrientationTag) continue;
      if (U16(entry + 2) != kShortType || U32(entry + 4) != 1) return std::nullopt;
      return U16(entry + 8);
    }
    return std::nullopt;
  }

 private:
  std::span<const std::uint8_t> tiff_;
  bool littleEndian_ = true;
};

std::optional<std::uint16_t> OrientationOfExifSegment(std::span<const std::uint8_t> segment) {
  static constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (segment.size() < sizeof(kExifHeader) || std::memcmp(segment.data(), kExifHeader, sizeof(kExifHeader)) != 0) {
    return std::nullopt;
  }
  TiffReader reader(segment.subspan(sizeof(kExifHeader)));
  if (!reader.ReadByteOrder()) return std::nullopt;
  return reader.Orientation();
}

}  // namespace

std::optional<std::uint16_t> ReadExifOrientation(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  // Walk the marker segments before the picture data; EXIF sits in APP1.
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // picture data or end: no EXIF before it
    const std::size_t length = static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
    if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
    if (marker == 0xE1) {
      if (auto orientation = OrientationOfExifSegment(jpeg.subspan(at + 4, length - 2))) return orientation;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::uint32_t ClockwiseTurnOf(std::optional<std::uint16_t> orientation) {
  if (!orientation) return 0;
  switch (*orientation) {
    case 3: return 180;
    case 6: return 90;
    case 8: return 270;
    default: return 0;
  }
}
