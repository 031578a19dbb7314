#include "services/camera_album/album_thumbnail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "foundation/imaging/exif_orientation.h"
#include "platform/imaging/factory.h"
#include "platform/imaging/little_endian.h"
#include "platform/video_thumbnail/video_thumbnail.h"
#include "services/camera_album/album_log.h"

namespace Lumvik::Services::CameraAlbum {

namespace {

using imaging::PixelFormat;
using imaging::Pixels;

constexpr float kWideRatio = 2.9333334f;
constexpr float kLandscapeRatio = 1.3333334f;
constexpr float kPortraitRatio = 0.75f;
constexpr float kTallRatio = 0.6060606f;
constexpr std::uint32_t kLargePictureSide = 256;

// --- cropping ---
CropRect KeepHeight(std::uint32_t width, std::uint32_t height, float ratio) {
  const auto newWidth =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(static_cast<float>(height) * ratio), 1, width);
  return {(width - newWidth) / 2, 0, newWidth, height};
}
CropRect KeepWidth(std::uint32_t width, std::uint32_t height, float ratio) {
  const auto newHeight =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(static_cast<float>(width) / ratio), 1, height);
  return {0, (height - newHeight) / 2, width, newHeight};
}

CropRect CropFor(std::uint32_t width, std::uint32_t height) {
  const float ratio = static_cast<float>(width) / static_cast<float>(height);
  if (ratio == kWideRatio || ratio == kLandscapeRatio || ratio == kPortraitRatio || ratio == kTallRatio) {
    return {0, 0, width, height};
  }
  if (ratio > kWideRatio) return KeepHeight(width, height, kWideRatio);
  if (ratio > kLandscapeRatio) return KeepHeight(width, height, kLandscapeRatio);
  if (ratio >= 1.0f) return KeepWidth(width, height, kLandscapeRatio);
  if (ratio > kPortraitRatio) return KeepHeight(width, height, kPortraitRatio);
  if (ratio > kTallRatio) return KeepWidth(width, height, kPortraitRatio);
  return KeepWidth(width, height, kTallRatio);
}

// --- pixels ---
std::uint16_t ToRgb565(const std::uint8_t* bgra) {
  return static_cast<std::uint16_t>((bgra[2] >> 3) << 11 | (bgra[1] >> 2) << 5 | bgra[0] >> 3);
}

std::vector<std::uint16_t> ToRgb565(const Pixels& argb) {
  std::vector<std::uint16_t> pixels(std::size_t{argb.width} * argb.height);
  for (std::uint32_t y = 0; y < argb.height; ++y) {
    const std::uint8_t* row = argb.Row(y);
    for (std::uint32_t x = 0; x < argb.width; ++x) pixels[std::size_t{y} * argb.width + x] = ToRgb565(row + x * 4);
  }
  return pixels;
}

// `source` (32 bits) turned clockwise by `degrees` (0, 90, 180 or 270).
Pixels RotateClockwise(const Pixels& source, std::uint32_t degrees) {
  if (degrees == 0) return source;
  const bool quarter = degrees != 180;
  Pixels turned;
  imaging::Allocate(quarter ? source.height : source.width, quarter ? source.width : source.height,
                    PixelFormat::Format32bppARGB, turned);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    for (std::uint32_t x = 0; x < source.width; ++x) {
      std::uint32_t toX = x, toY = y;
      if (degrees == 90) toX = source.height - 1 - y, toY = x;
      if (degrees == 180) toX = source.width - 1 - x, toY = source.height - 1 - y;
      if (degrees == 270) toX = y, toY = source.width - 1 - x;
      std::memcpy(turned.Row(toY) + toX * 4, source.Row(y) + x * 4, 4);
    }
  }
  return turned;
}

Pixels Cut(const Pixels& source, const CropRect& rect) {
  Pixels cut;
  imaging::Allocate(rect.width, rect.height, PixelFormat::Format32bppARGB, cut);
  for (std::uint32_t y = 0; y < rect.height; ++y) {
    std::memcpy(cut.Row(y), source.Row(rect.y + y) + rect.x * 4, std::size_t{rect.width} * 4);
  }
  return cut;
}

// `rect` of a picture of fullWidth x fullHeight, on the same picture held at scaled.width x scaled.height.
CropRect ScaleRect(const CropRect& rect, std::uint32_t fullWidth, std::uint32_t fullHeight, const Pixels& scaled) {
  const double sx = static_cast<double>(scaled.width) / fullWidth;
  const double sy = static_cast<double>(scaled.height) / fullHeight;
  CropRect result;
  result.x = std::min(static_cast<std::uint32_t>(rect.x * sx), scaled.width - 1);
  result.y = std::min(static_cast<std::uint32_t>(rect.y * sy), scaled.height - 1);
  result.width =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(rect.width * sx)), 1, scaled.width - result.x);
  result.height =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(rect.height * sy)), 1, scaled.height - result.y);
  return result;
}

// The file as the debug lines name it.
std::u16string ShownName(const std::filesystem::path& file, std::u16string_view shownPath) {
  return shownPath.empty() ? file.u16string() : std::u16string(shownPath);
}

// --- opening a photo ---
enum class PhotoFormat { Unknown, Jpeg, Other };

PhotoFormat FormatOf(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 8> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return PhotoFormat::Jpeg;
  if (bytes.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), bytes.begin())) return PhotoFormat::Other;
  if (bytes.size() >= 6 &&
      (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0)) {
    return PhotoFormat::Other;
  }
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return PhotoFormat::Other;
  return PhotoFormat::Unknown;
}

std::optional<std::vector<std::uint8_t>> ReadPhotoFile(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size == 0 || size > kMaxPhotoFileBytes) return std::nullopt;
  std::ifstream stream(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::nullopt;
  }
  return bytes;
}

std::shared_ptr<imaging::Image> OpenFromFile(const std::filesystem::path& file) {
  std::shared_ptr<imaging::Image> image;
  if (imaging::Failed(imaging::ImagingFactory().CreateImageFromFile(file, &image))) return nullptr;
  return image;
}

// The large-picture path: the picture decoded scaled to a short side of 256.
std::shared_ptr<imaging::Image> OpenScaledDown(const std::filesystem::path& file) {
  const std::shared_ptr<imaging::Image> full = OpenFromFile(file);
  imaging::ImageInfo info;
  if (!full || imaging::Failed(full->GetImageInfo(&info)) || info.width == 0 || info.height == 0) return nullptr;
  const double ratio = static_cast<double>(info.width) / info.height;
  const auto width = ratio >= 1 ? static_cast<std::uint32_t>(ratio * kLargePictureSide + 0.5) : kLargePictureSide;
  const auto height = ratio >= 1 ? kLargePictureSide : static_cast<std::uint32_t>(kLargePictureSide / ratio + 0.5);
  std::shared_ptr<imaging::BitmapImage> bitmap;
  if (imaging::Failed(imaging::ImagingFactory().CreateBitmapFromImage(*full, std::max(width, 1u), std::max(height, 1u),
                                                                      PixelFormat::Format32bppARGB,
                                                                      imaging::InterpolationHint::Bilinear, &bitmap))) {
    return nullptr;
  }
  return bitmap;
}

// The photo's picture, opened the first way that works.
std::shared_ptr<imaging::Image> OpenPhoto(const std::filesystem::path& file, std::vector<std::uint8_t> bytes) {
  const PhotoFormat format = FormatOf(bytes);
  if (format == PhotoFormat::Unknown) return nullptr;
  if (format == PhotoFormat::Jpeg) {
    const std::size_t size = bytes.size();
    std::shared_ptr<imaging::Image> image;
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    if (imaging::Succeeded(imaging::ImagingFactory().CreateImageFromBuffer(shared, &image))) return image;
    if ((image = OpenFromFile(file))) return image;
    if (size > kLargeJpegBytes && (image = OpenScaledDown(file))) return image;
  }
  return OpenFromFile(file);
}

// The picture at a size that still covers the crop at the thumbnail's size.
std::optional<Pixels> DecodeForThumbnail(const imaging::Image& image, const imaging::ImageInfo& info,
                                         const ThumbnailLayout& layout, bool quarterTurn) {
  const double cropWidth = quarterTurn ? layout.crop.height : layout.crop.width;
  const double cropHeight = quarterTurn ? layout.crop.width : layout.crop.height;
  const double wanted = std::max((quarterTurn ? layout.height : layout.width) / cropWidth,
                                 (quarterTurn ? layout.width : layout.height) / cropHeight);
  const double scale = std::min(1.0, wanted);
  const auto width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(info.width * scale)));
  const auto height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(info.height * scale)));
  std::shared_ptr<imaging::BitmapImage> bitmap;
  if (imaging::Failed(imaging::ImagingFactory().CreateBitmapFromImage(
          image, width, height, PixelFormat::Format32bppARGB, imaging::InterpolationHint::Bilinear, &bitmap))) {
    return std::nullopt;
  }
  Pixels scratch;
  const Pixels* pixels = nullptr;
  if (imaging::Failed(bitmap->Render(0, 0, scratch, pixels))) return std::nullopt;
  return *pixels;
}

// The picture upright, cropped and scaled to the thumbnail's size.
std::optional<Pixels> RenderThumbnail(const imaging::Image& image, const imaging::ImageInfo& info,
                                      const ThumbnailLayout& layout, std::uint32_t turn) {
  const bool quarterTurn = turn == 90 || turn == 270;
  const std::optional<Pixels> decoded = DecodeForThumbnail(image, info, layout, quarterTurn);
  if (!decoded) return std::nullopt;
  const Pixels upright = RotateClockwise(*decoded, turn);
  const std::uint32_t width = quarterTurn ? info.height : info.width;
  const std::uint32_t height = quarterTurn ? info.width : info.height;
  Pixels scaled;
  if (imaging::Failed(imaging::ScaleBilinear(Cut(upright, ScaleRect(layout.crop, width, height, upright)), layout.width,
                                             layout.height, PixelFormat::Format32bppARGB, scaled))) {
    return std::nullopt;
  }
  return scaled;
}

void DrawWhiteFrame(std::uint32_t width, std::uint32_t height, std::vector<std::uint16_t>& pixels) {
  std::fill_n(pixels.begin(), width, 0xFFFF);
  std::fill_n(pixels.end() - width, width, 0xFFFF);
  for (std::uint32_t y = 0; y < height; ++y) {
    pixels[std::size_t{y} * width] = 0xFFFF;
    pixels[std::size_t{y} * width + width - 1] = 0xFFFF;
  }
}

}  // namespace

ThumbnailLayout LayoutThumbnail(std::uint32_t width, std::uint32_t height) {
  const float ratio = static_cast<float>(width) / static_cast<float>(height);
  ThumbnailLayout layout{CropFor(width, height), 256, 256};
  if (ratio >= 2.0f) layout.height = 128;
  if (ratio <= 0.5f) layout.width = 128;
  return layout;
}

std::vector<std::uint8_t> EncodeRgb565Bitmap(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint16_t> pixels) {
  const std::uint32_t imageBytes = width * height * 2;
  std::vector<std::uint8_t> file(kBitmapHeaderBytes + imageBytes);
  file[0] = 'B';
  file[1] = 'M';
  imaging::WriteU32(file.data() + 2, kBitmapHeaderBytes + imageBytes);
  imaging::WriteU32(file.data() + 10, kBitmapHeaderBytes);
  imaging::WriteU32(file.data() + 14, 40);
  imaging::WriteU32(file.data() + 18, width);
  imaging::WriteU32(file.data() + 22, height);
  imaging::WriteU16(file.data() + 26, 1);
  imaging::WriteU16(file.data() + 28, 16);
  imaging::WriteU32(file.data() + 30, 3);  // bit fields
  imaging::WriteU32(file.data() + 34, imageBytes);
  imaging::WriteU32(file.data() + 54, 0xF800);
  imaging::WriteU32(file.data() + 58, 0x07E0);
  imaging::WriteU32(file.data() + 62, 0x001F);
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint16_t* source = pixels.data() + std::size_t{height - 1 - row} * width;
    std::uint8_t* target = file.data() + kBitmapHeaderBytes + std::size_t{row} * width * 2;
    for (std::uint32_t x = 0; x < width; ++x) imaging::WriteU16(target + x * 2, source[x]);
  }
  return file;
}

std::optional<Thumbnail> MakePhotoThumbnail(const std::filesystem::path& file, std::u16string_view shownPath) {
  const std::u16string name = ShownName(file, shownPath);
  std::optional<std::vector<std::uint8_t>> bytes = ReadPhotoFile(file);
  if (!bytes || FormatOf(*bytes) == PhotoFormat::Unknown) {
    LogPathFailure(name, kSessionSource, 674);
    LogNumberFailure(imaging::E_FAIL, kSessionSource, 675);
    LogPathFailure(name, kModuleSource, 630);
    return std::nullopt;
  }
  const std::uint32_t turn = FormatOf(*bytes) == PhotoFormat::Jpeg ? ClockwiseTurnOf(ReadExifOrientation(*bytes)) : 0;
  const std::shared_ptr<imaging::Image> image = OpenPhoto(file, std::move(*bytes));
  if (!image) {
    LogPathFailure(name, kModuleSource, 666);
    return std::nullopt;
  }
  imaging::ImageInfo info;
  if (imaging::Failed(image->GetImageInfo(&info)) || info.width == 0 || info.height == 0 ||
      std::uint64_t{info.width} * info.height > kMaxPhotoPixels) {
    LogPathFailure(name, kModuleSource, 692);
    return std::nullopt;
  }
  const bool quarterTurn = turn == 90 || turn == 270;
  const std::uint32_t width = quarterTurn ? info.height : info.width;
  const std::uint32_t height = quarterTurn ? info.width : info.height;
  const ThumbnailLayout layout = LayoutThumbnail(width, height);
  const std::optional<Pixels> scaled = RenderThumbnail(*image, info, layout, turn);
  if (!scaled) {
    LogNumberFailure(imaging::E_FAIL, kSessionSource, 659);
    LogPathFailure(name, kModuleSource, 827);
    return std::nullopt;
  }
  std::vector<std::uint16_t> pixels = ToRgb565(*scaled);
  DrawWhiteFrame(layout.width, layout.height, pixels);
  return Thumbnail{EncodeRgb565Bitmap(layout.width, layout.height, pixels), width, height};
}

std::optional<imaging::Pixels> VideoThumbnailObject::Grab(const std::filesystem::path& file,
                                                          std::u16string_view shownPath, std::uint32_t boxWidth,
                                                          std::uint32_t boxHeight) {
  AlbumLog(u"%s(%s)", u"CQorVideoThumnail::GrabThumbnail", shownPath);
  std::lock_guard<std::mutex> hold(lock_);
  if (!made_) {
    AlbumLog(u"Init CLSID_GetThumbnail.");
    made_ = true;
  }
  std::optional<Pixels> picture = video::GrabThumbnail(file, boxWidth, boxHeight);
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
  const std::optional<Pixels> frame = object.Grab(file, name, kSide, kSide);
  if (!frame) {
    LogPathFailure(name, kModuleSource, 503);
    return std::nullopt;
  }
  AlbumLog(u"%s %d %d %d", name, 32, frame->width, frame->height);
  if (frame->width == 0 || frame->height == 0) {
    LogPathFailure(name, kModuleSource, 537);
    return std::nullopt;
  }
  Pixels scaled;
  if (imaging::Failed(imaging::ScaleBilinear(*frame, kSide, kSide, PixelFormat::Format32bppARGB, scaled))) {
    LogPathFailure(name, kModuleSource, 580);
    return std::nullopt;
  }
  return Thumbnail{EncodeRgb565Bitmap(kSide, kSide, ToRgb565(scaled)), kVideoPictureWidth, kVideoPictureHeight};
}

bool LoadBitmapIntoImage(std::span<const std::uint8_t> bitmap, molvo::Image& image) {
  if (bitmap.size() < kBitmapHeaderBytes || bitmap[0] != 'B' || bitmap[1] != 'M') return false;
  const std::uint32_t width = imaging::ReadU32(bitmap, 18);
  const std::uint32_t height = imaging::ReadU32(bitmap, 22);
  if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
      bitmap.size() != kBitmapHeaderBytes + std::size_t{width} * height * 2) {
    return false;
  }
  // The rows stay bottom-up, the engine's order.
  std::vector<std::uint8_t> bgra(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    const std::uint16_t pixel = imaging::ReadU16(bitmap, kBitmapHeaderBytes + i * 2);
    const std::uint32_t red = pixel >> 11, green = pixel >> 5 & 0x3F, blue = pixel & 0x1F;
    bgra[i * 4] = static_cast<std::uint8_t>(blue << 3 | blue >> 2);
    bgra[i * 4 + 1] = static_cast<std::uint8_t>(green << 2 | green >> 4);
    bgra[i * 4 + 2] = static_cast<std::uint8_t>(red << 3 | red >> 2);
    bgra[i * 4 + 3] = 0xFF;
  }
  return image.LoadMemory(bgra.data(), width, height, 32);
}

}  // namespace Lumvik::Services::CameraAlbum
