// The CAPS imaging kit, as the camera album uses it: finds a picture file's
// format, opens a session on a picture (from a file stream, a file reader,
// the file itself, or a raw bitmap in memory), reports its size, turns it by
// quarter turns, crops it, and renders it scaled into a caller's 16-bit
// buffer.
//
// Production face. Pictures are decoded through the imaging layer
// (platform/imaging): a session opened from a stream decodes the stream's
// bytes, one opened from a reader or a file reads the file, each making one
// picture there; so a failure planned in the imaging layer fails that
// opening. Decoding is done when rendering, at the smallest size that still
// covers the rendered part. Every call answers kCapsOk or an error number;
// an out-argument is set only on success.
//
// Ownership: each Open/New call hands over a handle that the caller releases
// with the matching Release call (null is ignored). A session copies what it
// opens from, so a stream, reader or raw bitmap may be released or freed
// while the session lives. A handle is used by one thread at a time; the
// calls themselves may come from any thread.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/wintypes/hresult.h"

namespace caps {

using CapsResult = std::int32_t;

inline constexpr CapsResult kCapsOk = 0;
inline constexpr CapsResult kCapsErrFailed = wintypes::E_FAIL;                    // no picture, a damaged one, or I/O
inline constexpr CapsResult kCapsErrArgument = wintypes::E_INVALIDARG;            // a missing handle or a bad value
inline constexpr CapsResult kCapsErrState = static_cast<CapsResult>(0x80040301);  // out of order (rotation)

// Picture formats.
enum CapsFormat : std::int32_t { kFormatUnknown = 0, kFormatJpeg = 1, kFormatPng = 2, kFormatGif = 3, kFormatBmp = 4 };

// Pixel formats of raw bitmaps and render targets.
enum CapsColorFormat : std::int32_t {
  kColorArgb8888 = 8,  // 32 bits, bytes B, G, R, A
  kColorRgb565 = 32,   // 16 bits, little-endian words
};

// Quarter turns clockwise.
enum CapsRotation : std::int32_t { kRotate270 = 0, kRotate90 = 1, kRotate180 = 2 };

// Opens a stream that reads the whole file at once.
inline constexpr std::int32_t kStreamReadAll = 1;

struct Stream;
struct Reader;
struct Session;

struct CapsSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct CapsRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A picture in memory: `size` bytes of rows `stride` bytes apart, top-down.
struct CapsRawBitmap {
  const std::uint8_t* pixels = nullptr;
  std::uint32_t size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  CapsColorFormat format = kColorRgb565;
};

// The format of the picture in `path`, by its first bytes.
CapsResult GetFileFormat(const std::filesystem::path& path, CapsFormat* format);

CapsResult OpenFileStream(const std::filesystem::path& path, std::int32_t flags, Stream** stream);
CapsResult OpenFileReader(const std::filesystem::path& path, Reader** reader);
void ReleaseStream(Stream* stream);
void ReleaseReader(Reader* reader);

CapsResult NewSessionFromStream(Stream* stream, Session** session);
CapsResult NewSessionFromReader(Reader* reader, Session** session);
// Fails when the file does not hold a picture of `format`.
CapsResult NewSessionFromFile(const std::filesystem::path& path, CapsFormat format, Session** session);
CapsResult NewSessionFromRawBitmap(const CapsRawBitmap& bitmap, Session** session);
void ReleaseSession(Session* session);

// The picture's size as it stands (after a finished rotation, before the crop).
CapsResult GetImageSize(Session* session, CapsSize* size);

// Preparation, before rendering. Full-size decoding (1) decodes the whole
// picture even for a small render; 0, the default, lets the kit decode at a
// reduced size.
CapsResult SetFullSizeDecoding(Session* session, std::int32_t enabled);
// The colour (0xRRGGBB) that shows through transparent pixels; 0, black, by default.
CapsResult SetBackgroundColor(Session* session, std::uint32_t rgb);

// A rotation: begin, one or more turns, end. The turns take effect at the end.
CapsResult BeginRotation(Session* session);
CapsResult Rotate(Session* session, CapsRotation rotation);
CapsResult EndRotation(Session* session);

// Keeps only `rect` of the picture as it stands; it must lie within it.
CapsResult Crop(Session* session, const CapsRect& rect);

// Renders the (turned, cropped) picture stretched over width x height
// pixels of `buffer`, rows `stride` bytes apart. Only kColorRgb565 is rendered.
CapsResult Render(Session* session, std::uint8_t* buffer, std::uint32_t width, std::uint32_t height,
                  std::uint32_t stride, CapsColorFormat format);

}  // namespace caps
