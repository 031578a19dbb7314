/*
 * Turns a photo or a video picture into an RGB565 bitmap file held in memory, and loads such a
 * file into an engine image. A photo runs through format check, EXIF turn, size check, crop,
 * render and white frame, in that order, because the crop is worked out for the upright picture. A
 * video picture goes straight from the grabber into a 256x256 render. Failures end in an empty
 * optional, except that a failed turn or crop is only logged and the work goes on.
 */
#include "services/camera_album/album_thumbnail.h"

#include <algorithm>
#include <cstring>

#include "foundation/imaging/exif_orientation.h"
#include "platform/caps/caps.h"
#include "platform/imaging/factory.h"
#include "platform/imaging/little_endian.h"
#include "platform/video_thumbnail/video_thumbnail.h"
#include "services/camera_album/album_log.h"
#include "services/camera_album/caps/buffer.h"
#include "services/camera_album/caps/session.h"

namespace Lumvik::Services::CameraAlbum {

namespace {

// The four allowed width/height ratios, widest first; CropFor tests them in this order.
constexpr float kWideRatio = 2.9333334f;
constexpr float kLandscapeRatio = 1.3333334f;
constexpr float kPortraitRatio = 0.75f;
constexpr float kTallRatio = 0.6060606f;

// --- cropping ---
CropRect KeepHeight(std::uint32_t width, std::uint32_t height, float ratio) {
  // The lower bound of 1 keeps a very flat or narrow picture from getting an empty crop, and the
  // upper bound keeps float rounding from going past the picture. For 900x1000 at 0.75 the new
  // width is 750 and x is 75.
  const auto newWidth =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(static_cast<float>(height) * ratio), 1, width);
  return {(width - newWidth) / 2, 0, newWidth, height};
}
CropRect KeepWidth(std::uint32_t width, std::uint32_t height, float ratio) {
  // 700x1000 at 0.75 gives 933.33, cut to 933, and y = (1000 - 933) / 2 = 33.
  const auto newHeight =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(static_cast<float>(width) / ratio), 1, height);
  return {0, (height - newHeight) / 2, width, newHeight};
}

CropRect CropFor(std::uint32_t width, std::uint32_t height) {
  const float ratio = static_cast<float>(width) / static_cast<float>(height);
  // Exact matches must leave before the comparisons below: a picture at exactly kWideRatio is not
  // greater than it and would otherwise fall to the next test and be cropped to kLandscapeRatio.
  if (ratio == kWideRatio || ratio == kLandscapeRatio || ratio == kPortraitRatio || ratio == kTallRatio) {
    return {0, 0, width, height};
  }
  if (ratio > kWideRatio) return KeepHeight(width, height, kWideRatio);
  if (ratio > kLandscapeRatio) return KeepHeight(width, height, kLandscapeRatio);
  // From here on the picture may lose height instead of width. A square takes this branch and
  // loses rows at the top and bottom.
  if (ratio >= 1.0f) return KeepWidth(width, height, kLandscapeRatio);
  if (ratio > kPortraitRatio) return KeepHeight(width, height, kPortraitRatio);
  if (ratio > kTallRatio) return KeepWidth(width, height, kPortraitRatio);
  return KeepWidth(width, height, kTallRatio);
}

// The file as the debug lines name it.
std::u16string ShownName(const std::filesystem::path& file, std::u16string_view shownPath) {
  return shownPath.empty() ? file.u16string() : std::u16string(shownPath);
}

// The clockwise turn that shows the JPEG file upright, by its EXIF orientation.
std::uint32_t TurnOf(const std::filesystem::path& file) {
  std::vector<std::uint8_t> bytes;
  // An unreadable file counts as upright; opening it later decides whether the thumbnail fails.
  if (imaging::Failed(imaging::ReadEncodedFile(file, bytes))) return 0;
  return ClockwiseTurnOf(ReadExifOrientation(bytes));
}

// Whatever is neither 90 nor 180 becomes 270, so a turn of 0 must not get here; MakePhotoThumbnail
// skips Turn for it.
caps::CapsRotation KitRotationOf(std::uint32_t degrees) {
  return degrees == 90 ? caps::kRotate90 : degrees == 180 ? caps::kRotate180 : caps::kRotate270;
}

// The photo's picture opened the first way that works.
bool OpenPhoto(CapsSession& session, const std::filesystem::path& file, caps::CapsFormat format,
               std::u16string_view shownPath) {
  // A JPEG is tried as a stream, then through the reader, and only then, when it is large, through
  // the reduced decode. Other formats, and a JPEG that failed all of these, go to OpenFile.
  if (format == caps::kFormatJpeg) {
    if (session.OpenStream(file) || session.OpenReader(file)) return true;
    std::error_code error;
    // On failure file_size returns the largest value, which passes the size test, so the error has
    // to be tested as well.
    if (std::filesystem::file_size(file, error) > kLargeJpegBytes && !error && session.OpenLargeJpeg(file, shownPath)) {
      return true;
    }
  }
  return session.OpenFile(file, format);
}

// Turns the session's picture clockwise by `degrees`; failures are written and leave it as it is.
void Turn(CapsSession& session, std::uint32_t degrees, std::u16string_view shownPath) {
  if (session.BeginRotation() != caps::kCapsOk) {
    LogPathFailure(shownPath, kModuleSource, 712);
    return;
  }
  if (session.Rotate(KitRotationOf(degrees)) != caps::kCapsOk) LogPathFailure(shownPath, kModuleSource, 716);
  // Once BeginRotation has worked, the rotation is ended even when Rotate failed, so that the two
  // calls stay paired.
  if (session.EndRotation() != caps::kCapsOk) LogPathFailure(shownPath, kModuleSource, 720);
}

// White first and last rows (over the whole stride) and white first and last pixels of every row.
void DrawWhiteFrame(CapsBuffer& buffer) {
  const std::uint32_t width = buffer.width();
  const std::uint32_t height = buffer.height();
  const std::uint32_t stride = buffer.stride();
  // White in RGB565 is 0xFFFF, two equal bytes, which is why a byte fill can draw a whole row.
  std::memset(buffer.pixels(), 0xFF, stride);
  std::memset(buffer.pixels() + std::size_t{height - 1} * stride, 0xFF, stride);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = buffer.pixels() + std::size_t{y} * stride;
    imaging::WriteU16(row, 0xFFFF);
    // Two bytes a pixel: in a row of 256 the last pixel starts at byte 510.
    imaging::WriteU16(row + (width - 1) * 2, 0xFFFF);
  }
}

// The bitmap file of width x height RGB565 pixels held top-down in rows `stride` bytes apart.
std::vector<std::uint8_t> EncodeRgb565Rows(std::uint32_t width, std::uint32_t height, const std::uint8_t* rows,
                                           std::size_t stride) {
  const std::uint32_t imageBytes = width * height * 2;
  // The vector starts zeroed, so the header fields not written below are 0. A 256x256 picture
  // takes 66 + 131072 = 131138 bytes.
  std::vector<std::uint8_t> file(kBitmapHeaderBytes + imageBytes);
  file[0] = 'B';
  file[1] = 'M';
  imaging::WriteU32(file.data() + 2, kBitmapHeaderBytes + imageBytes);
  imaging::WriteU32(file.data() + 10, kBitmapHeaderBytes);
  imaging::WriteU32(file.data() + 14, 40);
  imaging::WriteU32(file.data() + 18, width);
  // A positive height marks the rows as bottom-up in the bitmap format, which the reversed copy
  // below has to match.
  imaging::WriteU32(file.data() + 22, height);
  imaging::WriteU16(file.data() + 26, 1);
  imaging::WriteU16(file.data() + 28, 16);
  imaging::WriteU32(file.data() + 30, 3);  // bit fields
  imaging::WriteU32(file.data() + 34, imageBytes);
  // The red, green and blue masks of 5, 6 and 5 bits; they follow the 14-byte file header and the
  // 40-byte info header and end at byte 66.
  imaging::WriteU32(file.data() + 54, 0xF800);
  imaging::WriteU32(file.data() + 58, 0x07E0);
  imaging::WriteU32(file.data() + 62, 0x001F);
  for (std::uint32_t row = 0; row < height; ++row) {
    // Row 0 of the file takes the picture's last row. Rows are packed without the source's stride
    // padding, which is the spacing LoadBitmapIntoImage reads them with.
    std::memcpy(file.data() + kBitmapHeaderBytes + std::size_t{row} * width * 2,
                rows + std::size_t{height - 1 - row} * stride, std::size_t{width} * 2);
  }
  return file;
}

std::vector<std::uint8_t> EncodeBuffer(const CapsBuffer& buffer) {
  return EncodeRgb565Rows(buffer.width(), buffer.height(), buffer.pixels(), buffer.stride());
}

}  // namespace

// Neither side may be 0. The thumbnail size goes by the ratio before cropping: 2000x1000 is
// cropped to 1333x1000 at x = 333, yet its ratio of 2 gives 256x128.
ThumbnailLayout LayoutThumbnail(std::uint32_t width, std::uint32_t height) {
  const float ratio = static_cast<float>(width) / static_cast<float>(height);
  ThumbnailLayout layout{CropFor(width, height), 256, 256};
  if (ratio >= 2.0f) layout.height = 128;
  if (ratio <= 0.5f) layout.width = 128;
  return layout;
}

// `pixels` must hold width * height values; the rows are copied by those sizes, not by the span's
// length.
std::vector<std::uint8_t> EncodeRgb565Bitmap(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint16_t> pixels) {
  std::vector<std::uint8_t> rows(pixels.size() * 2);
  for (std::size_t i = 0; i < pixels.size(); ++i) imaging::WriteU16(rows.data() + i * 2, pixels[i]);
  return EncodeRgb565Rows(width, height, rows.data(), std::size_t{width} * 2);
}

std::optional<Thumbnail> MakePhotoThumbnail(const std::filesystem::path& file, std::u16string_view shownPath) {
  const std::u16string name = ShownName(file, shownPath);
  const std::optional<caps::CapsFormat> format = CapsSession::FileFormat(file, name);
  if (!format) {
    LogPathFailure(name, kModuleSource, 630);
    return std::nullopt;
  }
  // Only a JPEG is searched for an orientation; any other format is used as it is stored.
  const std::uint32_t turn = *format == caps::kFormatJpeg ? TurnOf(file) : 0;
  CapsSession session;
  if (!OpenPhoto(session, file, *format, name)) {
    LogPathFailure(name, kModuleSource, 666);
    return std::nullopt;
  }
  session.Prepare();
  // The session is not turned yet, so a quarter turn swaps the sides here: 4000x3000 with a turn
  // of 90 is treated as 3000x4000.
  const bool quarterTurn = turn == 90 || turn == 270;
  const std::uint32_t width = quarterTurn ? session.height() : session.width();
  const std::uint32_t height = quarterTurn ? session.width() : session.height();
  // The product is taken in 64 bits, since 65536x65536 would wrap to 0 in 32 bits and pass the
  // limit. Zero sides have to stop here because LayoutThumbnail divides by the height.
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxPhotoPixels) {
    LogPathFailure(name, kModuleSource, 692);
    return std::nullopt;
  }
  if (turn != 0) Turn(session, turn, name);
  const ThumbnailLayout layout = LayoutThumbnail(width, height);
  // A crop that covers the whole picture is skipped. A failed one is logged, and rendering goes on
  // all the same.
  if (layout.crop != CropRect{0, 0, width, height} &&
      !session.Crop({layout.crop.x, layout.crop.y, layout.crop.width, layout.crop.height})) {
    LogPathFailure(name, kModuleSource, 794);
  }
  CapsBuffer buffer;
  if (!buffer.Allocate(layout.width, layout.height)) {
    LogPathFailure(name, kModuleSource, 814);
    return std::nullopt;
  }
  if (!session.Render(buffer)) {
    LogPathFailure(name, kModuleSource, 827);
    return std::nullopt;
  }
  DrawWhiteFrame(buffer);
  // The reported size is that of the whole upright picture, not of the crop or the thumbnail.
  return Thumbnail{EncodeBuffer(buffer), width, height};
}

std::optional<imaging::Pixels> VideoThumbnailObject::Grab(const std::filesystem::path& file,
                                                          std::u16string_view shownPath, std::uint32_t boxWidth,
                                                          std::uint32_t boxHeight) {
  AlbumLog(u"%s(%s)", u"CQorVideoThumnail::GrabThumbnail", shownPath);
  // Held through the grab as well as the made_ test, so grabs on one object run one after another.
  std::lock_guard<std::mutex> hold(lock_);
  if (!made_) {
    AlbumLog(u"Init CLSID_GetThumbnail.");
    made_ = true;
  }
  std::optional<imaging::Pixels> picture = video::GrabThumbnail(file, boxWidth, boxHeight);
  // The thumbnailer here hands over pixels, not a bitmap handle: 1 stands for "a bitmap came back".
  AlbumLog(u"IGetThumbnail::get_Thumbnail  HRESULT = %u  hBitmap = %u",
           static_cast<std::uint32_t>(picture ? wintypes::S_OK : imaging::E_FAIL), picture ? 1u : 0u);
  if (!picture) LogSourceFailure(kVideoObjectSource, 70);
  return picture;
}

std::optional<Thumbnail> MakeVideoThumbnail(VideoThumbnailObject& object, const std::filesystem::path& file,
                                            std::u16string_view shownPath) {
  constexpr std::uint32_t kSide = 256;
  const std::u16string name = ShownName(file, shownPath);
  const std::optional<imaging::Pixels> frame = object.Grab(file, name, kSide, kSide);
  if (!frame) {
    LogPathFailure(name, kModuleSource, 503);
    return std::nullopt;
  }
  AlbumLog(u"%s %d %d %d", name, 32, frame->width, frame->height);
  // An empty frame is refused before its bytes are described to the kit.
  if (frame->width == 0 || frame->height == 0) {
    LogPathFailure(name, kModuleSource, 537);
    return std::nullopt;
  }
  CapsSession session;
  // Holds only a pointer into the frame's bytes. The frame is declared before the session and so
  // outlives it.
  const caps::CapsRawBitmap raw{frame->bytes.data(),
                                static_cast<std::uint32_t>(frame->stride * frame->height),
                                frame->width,
                                frame->height,
                                static_cast<std::uint32_t>(frame->stride),
                                caps::kColorArgb8888};
  if (!session.OpenBitmap(raw)) {
    LogPathFailure(name, kModuleSource, 558);
    return std::nullopt;
  }
  CapsBuffer buffer;
  if (!buffer.Allocate(kSide, kSide)) {
    LogPathFailure(name, kModuleSource, 567);
    return std::nullopt;
  }
  if (!session.Render(buffer)) {
    LogPathFailure(name, kModuleSource, 580);
    return std::nullopt;
  }
  // The size reported for a video is fixed, whatever size the grabbed picture had.
  return Thumbnail{EncodeBuffer(buffer), kVideoPictureWidth, kVideoPictureHeight};
}

bool LoadBitmapIntoImage(std::span<const std::uint8_t> bitmap, molvo::Image& image) {
  if (bitmap.size() < kBitmapHeaderBytes || bitmap[0] != 'B' || bitmap[1] != 'M') return false;
  const std::uint32_t width = imaging::ReadU32(bitmap, 18);
  const std::uint32_t height = imaging::ReadU32(bitmap, 22);
  // The limit of 4096 a side comes before the product, which then stays at 33554432 bytes or less.
  // The exact length test keeps the pixel read inside the data: 256x128 must be 66 + 65536 = 65602
  // bytes.
  if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
      bitmap.size() != kBitmapHeaderBytes + std::size_t{width} * height * 2) {
    return false;
  }
  // The rows stay bottom-up, the engine's order.
  imaging::Pixels argb;
  if (imaging::Failed(
          imaging::ReadRgb565(bitmap.data() + kBitmapHeaderBytes, width, height, std::size_t{width} * 2, argb))) {
    return false;
  }
  // `image` is first touched here, after every check and the conversion to 32 bits a pixel have
  // succeeded.
  return image.LoadMemory(argb.bytes.data(), width, height, 32);
}

}  // namespace Lumvik::Services::CameraAlbum
