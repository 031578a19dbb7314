/*
 * Opens a picture through the CAPS kit from a stream, a reader, a file or raw pixels, then
 * prepares, crops and renders the open session. Each opening stores its handles straight in the
 * members, so one that fails halfway leaves them for Close to release. The large-JPEG route scales
 * the file with the imaging layer, converts the result to RGB565 in bitmap_ and passes it to
 * OpenFromBitmap. Prepare, Crop and Render work on session_, so an opening must have succeeded
 * first.
 */
#include "services/camera_album/caps/session.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/imaging/factory.h"
#include "services/camera_album/album_log.h"
#include "services/camera_album/album_thumbnail.h"

namespace Lumvik::Services::CameraAlbum {

std::optional<caps::CapsFormat> CapsSession::FileFormat(const std::filesystem::path& file,
                                                        std::u16string_view shownPath) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  caps::CapsFormat format = caps::kFormatUnknown;
  // file_size returns the largest uintmax_t on error, so the limit is tested only when the size
  // was read. Without a size the kit decides and its own error is logged.
  const caps::CapsResult result =
      !error && size > kMaxPhotoFileBytes ? caps::kCapsErrFailed : caps::GetFileFormat(file, &format);
  if (result == caps::kCapsOk) return format;
  LogPathFailure(shownPath, kSessionSource, 674);
  LogNumberFailure(result, kSessionSource, 675);
  return std::nullopt;
}

bool CapsSession::OpenStream(const std::filesystem::path& file) {
  if (caps::OpenFileStream(file, caps::kStreamReadAll, &stream_) != caps::kCapsOk) return false;
  if (caps::NewSessionFromStream(stream_, &session_) != caps::kCapsOk) return false;
  // The result is ignored here: a picture whose size cannot be read still counts as open, with
  // width() and height() left as they were.
  ReadSize();
  return true;
}

bool CapsSession::OpenReader(const std::filesystem::path& file) {
  if (caps::OpenFileReader(file, &reader_) != caps::kCapsOk) return false;
  if (caps::NewSessionFromReader(reader_, &session_) != caps::kCapsOk) return false;
  ReadSize();
  return true;
}

bool CapsSession::OpenFile(const std::filesystem::path& file, caps::CapsFormat format) {
  if (caps::NewSessionFromFile(file, format, &session_) != caps::kCapsOk) return false;
  ReadSize();
  return true;
}

bool CapsSession::OpenLargeJpeg(const std::filesystem::path& file, std::u16string_view shownPath) {
  const imaging::ImagingFactory factory;
  std::shared_ptr<imaging::Image> full;
  if (const imaging::HRESULT result = factory.CreateImageFromFile(file, &full); imaging::Failed(result)) {
    LogNumberFailure(result, kSessionSource, 215);
    return false;
  }
  imaging::ImageInfo info;
  if (imaging::Failed(full->GetImageInfo(&info)) || info.width == 0 || info.height == 0) {
    LogPathFailure(shownPath, kSessionSource, 221);
    return false;
  }
  // The short side becomes kLargePictureSide, the long one keeps the ratio.
  const double ratio = static_cast<double>(info.width) / info.height;
  // A 4000 x 3000 picture has ratio 1.333 and becomes 341 x 256; 3000 x 4000 has ratio 0.75 and
  // becomes 256 x 341. Adding 0.5 rounds to the nearest pixel.
  const auto width = ratio >= 1 ? static_cast<std::uint32_t>(ratio * kLargePictureSide + 0.5) : kLargePictureSide;
  const auto height = ratio >= 1 ? kLargePictureSide : static_cast<std::uint32_t>(kLargePictureSide / ratio + 0.5);
  std::shared_ptr<imaging::BitmapImage> thumbnail;
  if (const imaging::HRESULT result = factory.CreateBitmapFromImage(*full, std::max(width, 1u), std::max(height, 1u),
                                                                    imaging::PixelFormat::Format32bppARGB,
                                                                    imaging::InterpolationHint::Bilinear, &thumbnail);
      imaging::Failed(result)) {
    LogNumberFailure(result, kSessionSource, 228);
    return false;
  }
  // Lets go of the full-size image before the 16-bit bitmap is allocated, so this method does not
  // hold both.
  full.reset();
  imaging::ImageInfo drawn;
  const imaging::HRESULT described = thumbnail->GetImageInfo(&drawn);
  if (imaging::Failed(described) || drawn.width == 0 || drawn.height == 0) {
    // A call that succeeded but reported a zero side has no failure code of its own, so E_FAIL is
    // logged for it.
    LogNumberFailure(imaging::Failed(described) ? described : imaging::E_FAIL, kSessionSource,
                     imaging::Failed(described) ? 255 : 264);
    return false;
  }
  if (!bitmap_.Allocate(drawn.width, drawn.height)) {
    LogPathFailure(shownPath, kSessionSource, 302);
    return false;
  }
  // Declared outside the if below because pixels is still read after Render returns and may refer
  // to scratch.
  imaging::Pixels scratch;
  const imaging::Pixels* pixels = nullptr;
  if (const imaging::HRESULT result = thumbnail->Render(0, 0, scratch, pixels); imaging::Failed(result)) {
    LogNumberFailure(result, kSessionSource, 326);
    return false;
  }
  imaging::WriteRgb565(*pixels, bitmap_.pixels(), bitmap_.stride());
  // The thumbnail may go only now that WriteRgb565 has copied its pixels into bitmap_.
  thumbnail.reset();
  return OpenFromBitmap(drawn.width, drawn.height, shownPath);
}

bool CapsSession::OpenFromBitmap(std::uint32_t width, std::uint32_t height, std::u16string_view shownPath) {
  // Describes bitmap_ as it stands, so width and height must be those given to Allocate. For 341 x
  // 256 the stride is 684 and the size 684 * 256 = 175104 bytes.
  const caps::CapsRawBitmap raw{
      bitmap_.pixels(),  static_cast<std::uint32_t>(bitmap_.size()), width, height, bitmap_.stride(),
      caps::kColorRgb565};
  if (const caps::CapsResult result = caps::NewSessionFromRawBitmap(raw, &session_); result != caps::kCapsOk) {
    LogNumberFailure(result, kSessionSource, 356);
    LogPathFailure(shownPath, kSessionSource, 357);
    return false;
  }
  if (const caps::CapsResult result = ReadSize(); result != caps::kCapsOk) {
    // Unlike the file openings, this one fails without a size. Setting session_ to null keeps
    // Close from releasing the same session again.
    caps::ReleaseSession(std::exchange(session_, nullptr));
    LogNumberFailure(result, kSessionSource, 369);
    LogPathFailure(shownPath, kSessionSource, 370);
    return false;
  }
  return true;
}

// Does not read the size, so width() and height() stay 0 on a fresh session; the caller already
// has them in `bitmap`.
bool CapsSession::OpenBitmap(const caps::CapsRawBitmap& bitmap) {
  if (const caps::CapsResult result = caps::NewSessionFromRawBitmap(bitmap, &session_); result != caps::kCapsOk) {
    LogNumberFailure(result, kSessionSource, 478);
    return false;
  }
  return true;
}

// Changes the stored size only on success.
caps::CapsResult CapsSession::ReadSize() {
  caps::CapsSize size;
  const caps::CapsResult result = caps::GetImageSize(session_, &size);
  if (result == caps::kCapsOk) {
    width_ = size.width;
    height_ = size.height;
  }
  return result;
}

void CapsSession::Prepare() {
  if (const caps::CapsResult result = caps::SetFullSizeDecoding(session_, 0); result != caps::kCapsOk) {
    LogNumberFailure(result, kSessionSource, 565);
  }
  if (const caps::CapsResult result = caps::SetBackgroundColor(session_, 0); result != caps::kCapsOk) {
    LogNumberFailure(result, kSessionSource, 577);
  }
}

bool CapsSession::Crop(const caps::CapsRect& rect) {
  const caps::CapsResult result = caps::Crop(session_, rect);
  if (result != caps::kCapsOk) LogNumberFailure(result, kSessionSource, 643);
  return result == caps::kCapsOk;
}

// The buffer must be allocated beforehand: its width and height, not the picture's, set the output
// size.
bool CapsSession::Render(CapsBuffer& buffer) {
  const caps::CapsResult result =
      caps::Render(session_, buffer.pixels(), buffer.width(), buffer.height(), buffer.stride(), caps::kColorRgb565);
  if (result != caps::kCapsOk) LogNumberFailure(result, kSessionSource, 659);
  return result == caps::kCapsOk;
}

void CapsSession::Close() {
  // The session goes first because it may have been made from the stream or reader. Each exchange
  // leaves null behind, so Close can run again from the destructor without releasing a handle
  // twice.
  caps::ReleaseSession(std::exchange(session_, nullptr));
  caps::ReleaseStream(std::exchange(stream_, nullptr));
  caps::ReleaseReader(std::exchange(reader_, nullptr));
  bitmap_.Free();
  width_ = height_ = 0;
}

}  // namespace Lumvik::Services::CameraAlbum
