/*
 * Opens pictures as sessions, notes a turn, a crop and a background on each, and applies them only
 * when Render draws into the caller's RGB565 buffer. Streams, readers, files and raw bitmaps all
 * end up in OpenSession. Every kit call except the releases goes through Enter first, which
 * records it and may answer with a planned failure. HandOver and the releases keep the count of
 * open handles. The picture itself is not altered, so each Render starts from it again. Test state
 * and handle count are shared by the whole process behind one lock.
 */
#include "platform/caps/caps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "platform/caps/test_control.h"
#include "platform/imaging/codecs.h"
#include "platform/imaging/factory.h"
#include "platform/stand_in/stand_in.h"

namespace caps {

// Shares ownership of the encoded bytes, so they can outlive this handle while a session still
// uses them.
struct Stream {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// Holds the path and not the contents. The picture is opened from it when a session is made, so
// the file must still be there then.
struct Reader {
  std::filesystem::path path;
};

// The edits waiting for Render. The turn stays one of 0, 90, 180 or 270, and info keeps the
// unturned size, so width and height must pass through TurnedSize before they are compared with
// the crop.
struct Session {
  std::shared_ptr<imaging::Image> picture;
  imaging::ImageInfo info;    // of the picture as opened
  std::uint32_t turn = 0;     // clockwise degrees, applied
  std::uint32_t pending = 0;  // clockwise degrees of the rotation under way
  bool rotating = false;
  std::optional<CapsRect> crop;  // on the turned picture
  bool fullSizeDecoding = false;
  std::uint32_t background = 0;
};

namespace {

using imaging::PixelFormat;
using imaging::Pixels;
using testing::KitCall;

// Indexed by KitCall, so the order must follow that enum. The assertion below checks the number of
// names and cannot notice two that are swapped.
constexpr const char* kCallNames[] = {
    "GetFileFormat",
    "OpenFileStream",
    "OpenFileReader",
    "NewSessionFromStream",
    "NewSessionFromReader",
    "NewSessionFromFile",
    "NewSessionFromRawBitmap",
    "GetImageSize",
    "SetFullSizeDecoding",
    "SetBackgroundColor",
    "BeginRotation",
    "Rotate",
    "EndRotation",
    "Crop",
    "Render",
};
constexpr std::size_t kCallKinds = std::size(kCallNames);
static_assert(kCallKinds == static_cast<std::size_t>(KitCall::Render) + 1, "a name for every kit call");

// There is one for each kind of call: the plan decides when it fails, the error what it then
// answers.
struct PlannedFailure {
  stand_in::FailurePlan plan;
  CapsResult error = kCapsErrFailed;
};

struct TestState {
  std::array<PlannedFailure, kCallKinds> failures;
  std::vector<std::string> calls;
};

// Kept apart from TestState because handles are counted whether or not a test is recording.
struct OpenHandles {
  int count = 0;
};

stand_in::StandIn<TestState, OpenHandles>& Kit() {
  static stand_in::StandIn<TestState, OpenHandles> kit;
  return kit;
}

// Records `call` and answers its planned failure, kCapsOk when none is due.
CapsResult Enter(KitCall call) {
  auto access = Kit().Lock();
  const auto index = static_cast<std::size_t>(call);
  if (access.Recording()) access.test().calls.emplace_back(kCallNames[index]);
  // The plan is asked on every call, recorded or not, and before the kit function checks its
  // arguments, so a planned failure wins over an argument error.
  PlannedFailure& failure = access.test().failures[index];
  return failure.plan.NextCallFails() ? failure.error : kCapsOk;
}

// Counts a handle made (+1) or released (-1); a release is recorded as `name`.
void CountHandle(int change, const char* name = nullptr) {
  auto access = Kit().Lock();
  access.kept().count += change;
  // The name is null for a new handle, whose opening call Enter has already recorded.
  if (name && access.Recording()) access.test().calls.emplace_back(name);
}

// The last step of each successful opening. Ownership passes to the caller, who must give the
// handle to the matching release function. The caller's pointer is written only here, so a failed
// opening leaves it unchanged.
template <typename Handle>
CapsResult HandOver(std::unique_ptr<Handle> made, Handle** handle) {
  *handle = made.release();
  CountHandle(+1);
  return kCapsOk;
}

// Gives nothing for bytes it does not recognise. GetFileFormat tests for that, and
// NewSessionFromFile covers it by comparing with the wanted format, which an empty result never
// equals.
std::optional<CapsFormat> FormatOf(imaging::codecs::Bytes bytes) {
  const std::optional<imaging::codecs::Container> container = imaging::codecs::Recognise(bytes);
  if (!container) return std::nullopt;
  switch (*container) {
    case imaging::codecs::Container::Jpeg: return kFormatJpeg;
    case imaging::codecs::Container::Png: return kFormatPng;
    case imaging::codecs::Container::Gif: return kFormatGif;
    case imaging::codecs::Container::Bmp: return kFormatBmp;
  }
  return std::nullopt;
}

CapsResult OpenSession(std::shared_ptr<imaging::Image> picture, Session** session) {
  auto made = std::make_unique<Session>();
  // Empty pictures are refused here because Decode and ScaleRect later divide by the width and
  // height.
  if (imaging::Failed(picture->GetImageInfo(&made->info)) || made->info.width == 0 || made->info.height == 0) {
    return kCapsErrFailed;
  }
  made->picture = std::move(picture);
  return HandOver(std::move(made), session);
}

CapsResult OpenEncoded(std::shared_ptr<const std::vector<std::uint8_t>> bytes, Session** session) {
  std::shared_ptr<imaging::Image> picture;
  if (imaging::Failed(imaging::ImagingFactory().CreateImageFromBuffer(std::move(bytes), &picture))) {
    return kCapsErrFailed;
  }
  return OpenSession(std::move(picture), session);
}

bool QuarterTurn(std::uint32_t degrees) { return degrees == 90 || degrees == 270; }

// The picture's size after its turn, before the crop.
CapsSize TurnedSize(const Session& session) {
  // A 640 x 480 picture turned by 90 or 270 degrees measures 480 x 640.
  return QuarterTurn(session.turn) ? CapsSize{session.info.height, session.info.width}
                                   : CapsSize{session.info.width, session.info.height};
}

// The result is in coordinates of the turned picture, with or without a crop.
CapsRect VisibleRect(const Session& session) {
  const CapsSize turned = TurnedSize(session);
  return session.crop.value_or(CapsRect{0, 0, turned.width, turned.height});
}

// `source` (32 bits) turned clockwise by `degrees` (0, 90, 180 or 270).
Pixels RotateClockwise(const Pixels& source, std::uint32_t degrees) {
  if (degrees == 0) return source;
  const bool quarter = QuarterTurn(degrees);
  Pixels turned;
  imaging::Allocate(quarter ? source.height : source.width, quarter ? source.width : source.height,
                    PixelFormat::Format32bppARGB, turned);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    for (std::uint32_t x = 0; x < source.width; ++x) {
      std::uint32_t toX = x, toY = y;
      // With a 3 x 2 source the quarter turns give a 2 x 3 result. At 90 degrees the top left
      // pixel (0, 0) lands at (1, 0), the top right; at 270 degrees it lands at (0, 2), the bottom
      // left.
      if (degrees == 90) toX = source.height - 1 - y, toY = x;
      if (degrees == 180) toX = source.width - 1 - x, toY = source.height - 1 - y;
      if (degrees == 270) toX = y, toY = source.width - 1 - x;
      std::memcpy(turned.Row(toY) + toX * 4, source.Row(y) + x * 4, 4);
    }
  }
  return turned;
}

// Makes no bounds check of its own: the rectangle must lie inside the source, which ScaleRect
// ensures by clamping. The factor 4 is the bytes of one 32-bit pixel.
Pixels Cut(const Pixels& source, const CapsRect& rect) {
  Pixels cut;
  imaging::Allocate(rect.width, rect.height, PixelFormat::Format32bppARGB, cut);
  for (std::uint32_t y = 0; y < rect.height; ++y) {
    std::memcpy(cut.Row(y), source.Row(rect.y + y) + rect.x * 4, std::size_t{rect.width} * 4);
  }
  return cut;
}

// `rect` of a picture of fullWidth x fullHeight, on the same picture held at scaled.width x scaled.height.
CapsRect ScaleRect(const CapsRect& rect, const CapsSize& full, const Pixels& scaled) {
  // Each axis has its own factor because the decoded width and height are rounded separately. With
  // 400 x 300 held at 100 x 75, a 100 x 100 rectangle at (200, 150) becomes 25 x 25 at (50, 37).
  const double sx = static_cast<double>(scaled.width) / full.width;
  const double sy = static_cast<double>(scaled.height) / full.height;
  CapsRect result;
  // Stopping at the last column leaves at least one pixel to the right edge, so the clamp of the
  // width below has an upper bound no smaller than its lower one. The rows work the same way.
  result.x = std::min(static_cast<std::uint32_t>(rect.x * sx), scaled.width - 1);
  result.y = std::min(static_cast<std::uint32_t>(rect.y * sy), scaled.height - 1);
  // A part narrower than one decoded pixel still gets one, so Cut is not asked for an empty
  // picture.
  result.width =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(rect.width * sx)), 1, scaled.width - result.x);
  result.height =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(rect.height * sy)), 1, scaled.height - result.y);
  return result;
}

// The picture decoded (32 bits, unturned) at a size that still covers the
// visible part at width x height, or at full size when the session asks so.
std::optional<Pixels> Decode(const Session& session, std::uint32_t width, std::uint32_t height) {
  const CapsRect visible = VisibleRect(session);
  // The larger ratio is taken so that neither side falls short of the output. A 4000 x 2000
  // picture cropped to 1000 x 1000 and drawn at 500 x 500 needs 0.5, so it is decoded at 2000 x
  // 1000.
  const double wanted =
      std::max(static_cast<double>(width) / visible.width, static_cast<double>(height) / visible.height);
  // Decoding never goes above the picture's own size; any enlarging is left to the scaling in
  // Render.
  const double scale = session.fullSizeDecoding ? 1.0 : std::min(1.0, wanted);
  // Rounded up, since rounding down could leave the visible part slightly smaller than the output.
  const auto decodeWidth =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(session.info.width * scale)));
  const auto decodeHeight =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(session.info.height * scale)));
  std::shared_ptr<imaging::BitmapImage> bitmap;
  if (imaging::Failed(imaging::ImagingFactory().CreateBitmapFromImage(*session.picture, decodeWidth, decodeHeight,
                                                                      PixelFormat::Format32bppARGB,
                                                                      imaging::InterpolationHint::Bilinear, &bitmap))) {
    return std::nullopt;
  }
  Pixels scratch;
  const Pixels* pixels = nullptr;
  if (imaging::Failed(bitmap->Render(0, 0, scratch, pixels))) return std::nullopt;
  // Returned as a copy, because the pointer may lead into scratch or the bitmap, and this
  // function's hold on both ends here.
  return *pixels;
}

// Blends every pixel that is not opaque over the 0xRRGGBB colour `background`.
void FillBehind(std::uint32_t background, Pixels& argb) {
  for (std::uint32_t y = 0; y < argb.height; ++y) {
    std::uint8_t* pixel = argb.Row(y);
    for (std::uint32_t x = 0; x < argb.width; ++x, pixel += 4) {
      const std::uint32_t alpha = pixel[3];
      // The formula below would give an opaque pixel back unchanged, so skipping it only saves
      // work.
      if (alpha == 0xFF) continue;
      for (int channel = 0; channel < 3; ++channel) {
        // The bytes lie in the order blue, green, red, so channel 0 takes the lowest byte of the
        // colour. Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 gives (25600 +
        // 12700 + 127) / 255 = 150.
        const std::uint32_t under = background >> (8 * channel) & 0xFF;
        pixel[channel] = static_cast<std::uint8_t>((pixel[channel] * alpha + under * (255 - alpha) + 127) / 255);
      }
      // The background is now mixed in, so the pixel has to count as opaque or a second pass would
      // blend it again.
      pixel[3] = 0xFF;
    }
  }
}

std::uint32_t DegreesOf(CapsRotation rotation) {
  switch (rotation) {
    case kRotate90: return 90;
    case kRotate180: return 180;
    case kRotate270: return 270;
  }
  // No real rotation gives 0, so Rotate can use it to refuse a value outside the enum.
  return 0;
}

}  // namespace

CapsResult GetFileFormat(const std::filesystem::path& path, CapsFormat* format) {
  if (const CapsResult planned = Enter(KitCall::GetFileFormat)) return planned;
  if (!format) return kCapsErrArgument;
  std::array<std::uint8_t, 16> head{};
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(head.data()), head.size());
  // Only the bytes actually read are examined. A file under 16 bytes gives a shorter range and one
  // that does not open an empty range, so the zero filling of the array is not taken for content.
  const std::optional<CapsFormat> found =
      FormatOf(imaging::codecs::Bytes(head.data(), static_cast<std::size_t>(file.gcount())));
  if (!found) return kCapsErrFailed;
  *format = *found;
  return kCapsOk;
}

CapsResult OpenFileStream(const std::filesystem::path& path, std::int32_t flags, Stream** stream) {
  if (const CapsResult planned = Enter(KitCall::OpenFileStream)) return planned;
  // Reading the whole file is the one mode supported; other flags are refused before the file is
  // touched.
  if (!stream || flags != kStreamReadAll) return kCapsErrArgument;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  if (imaging::Failed(imaging::ReadEncodedFile(path, *bytes))) return kCapsErrFailed;
  return HandOver(std::make_unique<Stream>(Stream{std::move(bytes)}), stream);
}

CapsResult OpenFileReader(const std::filesystem::path& path, Reader** reader) {
  if (const CapsResult planned = Enter(KitCall::OpenFileReader)) return planned;
  if (!reader) return kCapsErrArgument;
  std::error_code error;
  // The form with an error code does not throw, so a missing path or a directory ends as
  // kCapsErrFailed.
  if (!std::filesystem::is_regular_file(path, error)) return kCapsErrFailed;
  return HandOver(std::make_unique<Reader>(Reader{path}), reader);
}

void ReleaseStream(Stream* stream) {
  // A null handle is ignored, neither counted nor recorded; the other releases do the same.
  if (!stream) return;
  delete stream;
  CountHandle(-1, "ReleaseStream");
}

void ReleaseReader(Reader* reader) {
  if (!reader) return;
  delete reader;
  CountHandle(-1, "ReleaseReader");
}

CapsResult NewSessionFromStream(Stream* stream, Session** session) {
  if (const CapsResult planned = Enter(KitCall::NewSessionFromStream)) return planned;
  if (!stream || !session) return kCapsErrArgument;
  // The stream keeps its own share of the bytes, so several sessions can be opened from it.
  return OpenEncoded(stream->bytes, session);
}

CapsResult NewSessionFromReader(Reader* reader, Session** session) {
  if (const CapsResult planned = Enter(KitCall::NewSessionFromReader)) return planned;
  if (!reader || !session) return kCapsErrArgument;
  std::shared_ptr<imaging::Image> picture;
  if (imaging::Failed(imaging::ImagingFactory().CreateImageFromFile(reader->path, &picture))) return kCapsErrFailed;
  return OpenSession(std::move(picture), session);
}

CapsResult NewSessionFromFile(const std::filesystem::path& path, CapsFormat format, Session** session) {
  if (const CapsResult planned = Enter(KitCall::NewSessionFromFile)) return planned;
  if (!session) return kCapsErrArgument;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  // The bytes decide the format, not the caller: a PNG file opened as kFormatJpeg fails even if it
  // could be decoded.
  if (imaging::Failed(imaging::ReadEncodedFile(path, *bytes)) || FormatOf(*bytes) != format) return kCapsErrFailed;
  return OpenEncoded(std::move(bytes), session);
}

CapsResult NewSessionFromRawBitmap(const CapsRawBitmap& bitmap, Session** session) {
  if (const CapsResult planned = Enter(KitCall::NewSessionFromRawBitmap)) return planned;
  // A size of 0 marks an unsupported colour format, which the check below refuses.
  const std::uint32_t pixelBytes = bitmap.format == kColorRgb565 ? 2 : bitmap.format == kColorArgb8888 ? 4 : 0;
  // The sizes are compared in 64 bits, since a width of 0x40000000 times 4 would wrap to 0 in 32.
  // Rows may be padded: an RGB565 bitmap 3 wide and 2 high needs a stride of at least 6, and with
  // a stride of 8 a size of at least 16.
  if (!session || !bitmap.pixels || pixelBytes == 0 || bitmap.width == 0 || bitmap.height == 0 ||
      bitmap.stride < std::uint64_t{bitmap.width} * pixelBytes ||
      bitmap.size < std::uint64_t{bitmap.stride} * bitmap.height) {
    return kCapsErrArgument;
  }
  Pixels pixels;
  if (bitmap.format == kColorRgb565) {
    if (imaging::Failed(imaging::ReadRgb565(bitmap.pixels, bitmap.width, bitmap.height, bitmap.stride, pixels))) {
      return kCapsErrFailed;
    }
  } else {
    if (imaging::Failed(imaging::Allocate(bitmap.width, bitmap.height, PixelFormat::Format32bppARGB, pixels))) {
      return kCapsErrFailed;
    }
    // Copied row by row so that padding at the end of the caller's rows is left out.
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
      std::memcpy(pixels.Row(y), bitmap.pixels + std::size_t{y} * bitmap.stride, std::size_t{bitmap.width} * 4);
    }
  }
  return OpenSession(std::make_shared<imaging::BitmapImage>(std::move(pixels)), session);
}

void ReleaseSession(Session* session) {
  if (!session) return;
  delete session;
  CountHandle(-1, "ReleaseSession");
}

CapsResult GetImageSize(Session* session, CapsSize* size) {
  if (const CapsResult planned = Enter(KitCall::GetImageSize)) return planned;
  if (!session || !size) return kCapsErrArgument;
  // This is the size after turn and crop. A rotation still under way does not show, as its degrees
  // reach the turn only in EndRotation.
  const CapsRect visible = VisibleRect(*session);
  *size = {visible.width, visible.height};
  return kCapsOk;
}

CapsResult SetFullSizeDecoding(Session* session, std::int32_t enabled) {
  if (const CapsResult planned = Enter(KitCall::SetFullSizeDecoding)) return planned;
  if (!session) return kCapsErrArgument;
  // Takes effect at the next Render, because each Render decodes afresh.
  session->fullSizeDecoding = enabled != 0;
  return kCapsOk;
}

CapsResult SetBackgroundColor(Session* session, std::uint32_t rgb) {
  if (const CapsResult planned = Enter(KitCall::SetBackgroundColor)) return planned;
  if (!session || rgb > 0xFFFFFF) return kCapsErrArgument;
  session->background = rgb;
  return kCapsOk;
}

CapsResult BeginRotation(Session* session) {
  if (const CapsResult planned = Enter(KitCall::BeginRotation)) return planned;
  if (!session) return kCapsErrArgument;
  // A crop is stored in coordinates of the turned picture, so a turn begun after it would leave it
  // marking a different part.
  if (session->rotating || session->crop) return kCapsErrState;
  session->rotating = true;
  session->pending = 0;
  return kCapsOk;
}

CapsResult Rotate(Session* session, CapsRotation rotation) {
  if (const CapsResult planned = Enter(KitCall::Rotate)) return planned;
  const std::uint32_t degrees = DegreesOf(rotation);
  if (!session || degrees == 0) return kCapsErrArgument;
  if (!session->rotating) return kCapsErrState;
  // Turns add up until EndRotation applies them: 270 and then 180 give 450 % 360 = 90.
  session->pending = (session->pending + degrees) % 360;
  return kCapsOk;
}

CapsResult EndRotation(Session* session) {
  if (const CapsResult planned = Enter(KitCall::EndRotation)) return planned;
  if (!session) return kCapsErrArgument;
  if (!session->rotating) return kCapsErrState;
  // Added to earlier rotations, so a finished turn of 270 followed by one of 90 brings the picture
  // back to 0. Ending without any Rotate adds nothing.
  session->turn = (session->turn + session->pending) % 360;
  session->rotating = false;
  return kCapsOk;
}

CapsResult Crop(Session* session, const CapsRect& rect) {
  if (const CapsResult planned = Enter(KitCall::Crop)) return planned;
  if (!session) return kCapsErrArgument;
  const CapsRect visible = VisibleRect(*session);
  // The sums are made in 64 bits so that a large offset plus a width cannot wrap round and pass as
  // being inside.
  if (rect.width == 0 || rect.height == 0 || std::uint64_t{rect.x} + rect.width > visible.width ||
      std::uint64_t{rect.y} + rect.height > visible.height) {
    return kCapsErrArgument;
  }
  // The rectangle is relative to what is visible now, so crops nest: one at (100, 50) followed by
  // one at (10, 20) is stored at (110, 70).
  session->crop = CapsRect{visible.x + rect.x, visible.y + rect.y, rect.width, rect.height};
  return kCapsOk;
}

CapsResult Render(Session* session, std::uint8_t* buffer, std::uint32_t width, std::uint32_t height,
                  std::uint32_t stride, CapsColorFormat format) {
  if (const CapsResult planned = Enter(KitCall::Render)) return planned;
  // The buffer comes without a length, so the caller must provide room for height rows of stride
  // bytes. A stride larger than two bytes per pixel is accepted.
  if (!session || !buffer || format != kColorRgb565 || width == 0 || height == 0 || stride < std::uint64_t{width} * 2) {
    return kCapsErrArgument;
  }
  const std::optional<Pixels> decoded = Decode(*session, width, height);
  if (!decoded) return kCapsErrFailed;
  // Turned before the cut, because the crop is measured on the turned picture.
  const Pixels upright = RotateClockwise(*decoded, session->turn);
  Pixels scaled;
  // The visible part is stretched to exactly width x height, so its proportions are kept only when
  // the caller asks for matching ones.
  if (imaging::Failed(
          imaging::ScaleBilinear(Cut(upright, ScaleRect(VisibleRect(*session), TurnedSize(*session), upright)), width,
                                 height, PixelFormat::Format32bppARGB, scaled))) {
    return kCapsErrFailed;
  }
  // RGB565 has no alpha, so transparency has to be settled before the pixels are written.
  FillBehind(session->background, scaled);
  imaging::WriteRgb565(scaled, buffer, stride);
  return kCapsOk;
}

namespace testing {

TestControl::TestControl() { Kit().StartRecording(); }
TestControl::~TestControl() { Kit().Reset(); }

// Each kind of call holds a single error, so planning again for the same kind replaces the earlier
// one.
void TestControl::FailNth(KitCall call, int n, CapsResult error) {
  auto access = Kit().Lock();
  PlannedFailure& failure = access.test().failures[static_cast<std::size_t>(call)];
  failure.plan.FailNth(n);
  failure.error = error;
}

// The list is copied under the lock, so calls made afterwards do not appear in it.
std::vector<std::string> TestControl::Calls() const { return Kit().Lock().test().calls; }

void TestControl::ClearCalls() { Kit().Lock().test().calls.clear(); }

// Handles made less handles released, so a test can compare the count before and after to find one
// left open.
int TestControl::OpenHandles() const { return Kit().Lock().kept().count; }

}  // namespace testing
}  // namespace caps
