/*
 * Checks the picture sessions by building tiny bitmaps in memory, changing them and comparing the
 * rendered pixels word by word. Two helpers carry the data: one turns colour words into bytes and
 * opens a session on them, the other renders a session into 16-bit pixels. The order of calls
 * matters, since a turn needs a begun rotation and no rotation may begin after a crop. The last
 * test uses the test control to make a chosen call fail, and to compare the recorded calls and
 * open handles with what was really done.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/caps/caps.h"
#include "platform/caps/test_control.h"

namespace caps {
namespace {

// A session on width x height 32-bit pixels given as 0xAARRGGBB words.
Session* OpenPixels(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> argb) {
  std::vector<std::uint8_t> bytes(argb.size() * 4);
  for (std::size_t i = 0; i < argb.size(); ++i) {
    // The lowest byte goes first, so the word 0xFFFF0000 becomes the bytes 00 00 FF FF, that is
    // blue, green, red and alpha.
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<std::uint8_t>(argb[i] >> (8 * b));
  }
  Session* session = nullptr;
  const CapsRawBitmap raw{bytes.data(),  static_cast<std::uint32_t>(bytes.size()), width, height, width * 4,
                          kColorArgb8888};
  EXPECT_EQ(NewSessionFromRawBitmap(raw, &session), kCapsOk);
  return session;
}

// The session rendered at width x height, as RGB565 words.
std::vector<std::uint16_t> Rendered(Session* session, std::uint32_t width, std::uint32_t height) {
  // Rows are packed without padding, so the stride passed below is exactly two bytes for each
  // pixel of the width.
  std::vector<std::uint16_t> pixels(std::size_t{width} * height);
  EXPECT_EQ(Render(session, reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, width * 2, kColorRgb565),
            kCapsOk);
  return pixels;
}

TEST(CapsKitTest, TurnsCropsAndRendersInOrder) {
  Session* session = OpenPixels(2, 1, {0xFFFF0000, 0xFF0000FF});  // red, blue
  EXPECT_EQ(Rotate(session, kRotate90), kCapsErrState);           // not begun
  ASSERT_EQ(BeginRotation(session), kCapsOk);
  // A quarter turn makes the row of two pixels a column, 1 wide and 2 high. Red ends on top and
  // blue below, so the turn is clockwise; the other way round blue would come first.
  ASSERT_EQ(Rotate(session, kRotate90), kCapsOk);
  ASSERT_EQ(EndRotation(session), kCapsOk);
  CapsSize size;
  ASSERT_EQ(GetImageSize(session, &size), kCapsOk);
  EXPECT_EQ(size.width, 1u);
  EXPECT_EQ(size.height, 2u);
  EXPECT_EQ(Rendered(session, 1, 2), (std::vector<std::uint16_t>{0xF800, 0x001F}));
  // The rectangle starts at row 1 and is 2 high, so it would end at row 3 of a picture with 2
  // rows. The refusal leaves the session usable, as the next crop shows.
  EXPECT_EQ(Crop(session, {0, 1, 1, 2}), kCapsErrArgument);  // reaches past the picture
  ASSERT_EQ(Crop(session, {0, 1, 1, 1}), kCapsOk);
  // Only the blue pixel is left after the crop, and rendering it at 2 x 2 enlarges it to four
  // equal pixels.
  EXPECT_EQ(Rendered(session, 2, 2), (std::vector<std::uint16_t>(4, 0x001F)));
  EXPECT_EQ(BeginRotation(session), kCapsErrState);  // after a crop
  ReleaseSession(session);
}

TEST(CapsKitTest, TransparentPixelsShowTheBackground) {
  Session* session = OpenPixels(1, 1, {0x00123456});
  // The alpha is 0, so the colour 0x123456 must not show through. Until a background is set, it is
  // black.
  EXPECT_EQ(Rendered(session, 1, 1), std::vector<std::uint16_t>{0x0000});
  ASSERT_EQ(SetBackgroundColor(session, 0xFFFFFF), kCapsOk);
  EXPECT_EQ(Rendered(session, 1, 1), std::vector<std::uint16_t>{0xFFFF});
  // A background is a 24-bit colour without alpha; the first value above 0xFFFFFF is refused.
  EXPECT_EQ(SetBackgroundColor(session, 0x1000000), kCapsErrArgument);
  ReleaseSession(session);
}

TEST(CapsKitTest, TheFailurePlanFailsTheNamedCallAndCallsAreRecorded) {
  const auto file = std::filesystem::temp_directory_path() / ("lumvik-caps-kit-" + std::to_string(::getpid()) + ".txt");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the file
  // is opened for reading.
  std::ofstream(file) << "no picture";
  testing::TestControl control;
  CapsFormat format = kFormatUnknown;
  EXPECT_EQ(GetFileFormat(file, &format), kCapsErrFailed);
  Stream* stream = nullptr;
  EXPECT_EQ(OpenFileStream(file, 0, &stream), kCapsErrArgument);
  ASSERT_EQ(OpenFileStream(file, kStreamReadAll, &stream), kCapsOk);
  EXPECT_EQ(control.OpenHandles(), 1);
  Session* session = nullptr;
  EXPECT_EQ(NewSessionFromStream(stream, &session), kCapsErrFailed);  // no picture in it
  // Of the three size queries below, just the second one gets the code 42. The plan is used up by
  // it, and the third succeeds again.
  control.FailNth(testing::KitCall::GetImageSize, 2, 42);
  session = OpenPixels(1, 1, {0xFFFFFFFF});
  CapsSize size;
  EXPECT_EQ(GetImageSize(session, &size), kCapsOk);
  EXPECT_EQ(GetImageSize(session, &size), 42);
  EXPECT_EQ(GetImageSize(session, &size), kCapsOk);
  ReleaseSession(session);
  ReleaseStream(stream);
  // Releasing nothing is allowed and leaves no entry in the call list, while the refused and
  // failed calls above do have theirs.
  ReleaseReader(nullptr);
  EXPECT_EQ(control.OpenHandles(), 0);
  EXPECT_EQ(control.Calls(),
            (std::vector<std::string>{"GetFileFormat", "OpenFileStream", "OpenFileStream", "NewSessionFromStream",
                                      "NewSessionFromRawBitmap", "GetImageSize", "GetImageSize", "GetImageSize",
                                      "ReleaseSession", "ReleaseStream"}));
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace caps
