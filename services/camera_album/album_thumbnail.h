// Album thumbnails: a photo or a video as a small 16-bit picture, handed to
// the engine as an in-memory bitmap file.
//
// A photo is turned upright by its EXIF orientation, cropped to the nearest
// of four aspect ratios, scaled (stretched) into 256x128, 128x256 or 256x256
// RGB565 pixels and framed by one white pixel; a video's first picture is
// scaled into 256x256 without a frame. Both go through a CAPS kit session
// (caps/session.h) rendering into a CapsBuffer (caps/buffer.h); a JPEG file
// over kLargeJpegBytes that the kit's stream and reader cannot open is first
// decoded at a reduced size by the imaging layer. The bitmap file is
// bottom-up with a 66-byte header (file header, info header, the three colour
// masks).
//
// Files are outside input: a photo file over kMaxPhotoFileBytes or a picture
// over kMaxPhotoPixels is refused before it is decoded. Each failure writes
// its album debug line (album_log.h) naming the file by `shownPath`, the path
// as the album knows it (the file's own path when empty). Pure functions
// apart from reading the file and those lines; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "molvo_base/image.h"
#include "platform/imaging/pixels.h"

namespace Lumvik::Services::CameraAlbum {

inline constexpr std::uint64_t kLargeJpegBytes = 614400;  // above this a JPEG may be decoded scaled down first
inline constexpr std::uint64_t kMaxPhotoFileBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxPhotoPixels = std::uint64_t{48} << 20;
inline constexpr std::uint32_t kBitmapHeaderBytes = 66;
inline constexpr std::uint32_t kVideoPictureWidth = 320;
inline constexpr std::uint32_t kVideoPictureHeight = 240;

struct CropRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const CropRect&, const CropRect&) = default;
};

// Where a width x height picture (already upright) is cropped, and the size
// of its thumbnail. The ratios are compared and applied in single precision.
struct ThumbnailLayout {
  CropRect crop;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
ThumbnailLayout LayoutThumbnail(std::uint32_t width, std::uint32_t height);

// The bitmap file of width x height RGB565 pixels given top-down.
std::vector<std::uint8_t> EncodeRgb565Bitmap(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint16_t> pixels);

struct Thumbnail {
  std::vector<std::uint8_t> bitmap;  // the bitmap file
  std::uint32_t pictureWidth = 0;    // of the picture behind it, upright
  std::uint32_t pictureHeight = 0;
};

// An album's video thumbnail object: it says so on the debug output when it
// is first used ("Init CLSID_GetThumbnail."), and traces each grab.
class VideoThumbnailObject {
 public:
  // The first picture of `file` fitted into boxWidth x boxHeight.
  std::optional<imaging::Pixels> Grab(const std::filesystem::path& file, std::u16string_view shownPath,
                                      std::uint32_t boxWidth, std::uint32_t boxHeight);

 private:
  std::mutex lock_;
  bool made_ = false;  // guarded by lock_
};

std::optional<Thumbnail> MakePhotoThumbnail(const std::filesystem::path& file, std::u16string_view shownPath = {});
// The picture size is always 320 x 240.
std::optional<Thumbnail> MakeVideoThumbnail(VideoThumbnailObject& object, const std::filesystem::path& file,
                                            std::u16string_view shownPath = {});

// Loads a bitmap file made by EncodeRgb565Bitmap into `image`; false (and
// the image unchanged) for anything else.
bool LoadBitmapIntoImage(std::span<const std::uint8_t> bitmap, molvo::Image& image);

}  // namespace Lumvik::Services::CameraAlbum
