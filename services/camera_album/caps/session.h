// The album's session on the CAPS imaging kit (platform/caps): one picture
// opened one of five ways, prepared, turned, cropped and rendered into a
// CapsBuffer. The large-picture path decodes a big JPEG file at a reduced
// size through the imaging layer first and hands the kit that 16-bit bitmap.
//
// Kit failures are written to the album's debug output as ".\caps\Session.cpp"
// lines (album_log.h); the caller writes its own line on top. Openings may be
// tried in turn on one session; what an attempt left open is released on
// Close. The session owns its kit handles and its bitmap, and Close (also
// run on destruction) releases the session, then the stream, the reader and
// the bitmap. One thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/caps/caps.h"
#include "services/camera_album/caps/buffer.h"

namespace Lumvik::Services::CameraAlbum {

// The short side the large-picture path decodes a picture to.
inline constexpr std::uint32_t kLargePictureSide = 256;

class CapsSession {
 public:
  CapsSession() = default;
  ~CapsSession() { Close(); }
  CapsSession(const CapsSession&) = delete;
  CapsSession& operator=(const CapsSession&) = delete;

  // The format of the picture in `file`, or nothing (written with
  // `shownPath` and the kit's error) when the kit cannot tell it or the file
  // is larger than the album reads.
  static std::optional<caps::CapsFormat> FileFormat(const std::filesystem::path& file, std::u16string_view shownPath);

  // The openings; each answers whether the session is now open. The first
  // four read the picture's size; only the last two write their failures.
  bool OpenStream(const std::filesystem::path& file);
  bool OpenReader(const std::filesystem::path& file);
  bool OpenFile(const std::filesystem::path& file, caps::CapsFormat format);
  bool OpenLargeJpeg(const std::filesystem::path& file, std::u16string_view shownPath);
  // The kit copies the pixels, so `bitmap` may go once this answers.
  bool OpenBitmap(const caps::CapsRawBitmap& bitmap);

  // The two preparation calls before rendering; failures are written and ignored.
  void Prepare();
  caps::CapsResult BeginRotation() { return caps::BeginRotation(session_); }
  caps::CapsResult Rotate(caps::CapsRotation rotation) { return caps::Rotate(session_, rotation); }
  caps::CapsResult EndRotation() { return caps::EndRotation(session_); }
  // Keeps `rect` of the picture; false (written) when the kit refuses.
  bool Crop(const caps::CapsRect& rect);
  // Renders the picture stretched over the whole of `buffer`; false (written) on failure.
  bool Render(CapsBuffer& buffer);

  // The picture's size as the kit reported it after opening; 0 when it could not tell.
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  void Close();

 private:
  caps::CapsResult ReadSize();
  bool OpenFromBitmap(std::uint32_t width, std::uint32_t height, std::u16string_view shownPath);

  caps::Session* session_ = nullptr;
  caps::Stream* stream_ = nullptr;
  caps::Reader* reader_ = nullptr;
  CapsBuffer bitmap_;  // the large-picture path's 16-bit top-down bitmap
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

}  // namespace Lumvik::Services::CameraAlbum
