// The thumbnails' way through the CAPS kit: each kit or imaging failure that
// the failure plans can cause, with the debug lines it writes and whether
// the thumbnail is still made, the large-picture path, and the buffer.
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "platform/caps/test_control.h"
#include "platform/debug/debug_output.h"
#include "platform/imaging/factory.h"
#include "programs/album_demo_maker/test_video.h"
#include "services/camera_album/album_thumbnail.h"
#include "services/camera_album/caps/buffer.h"
#include "tests/foundation/imaging/test_images.h"
#include "tests/services/camera_album/album_log_lines.h"

namespace Lumvik::Services::CameraAlbum {
namespace {

using caps::testing::KitCall;
using imaging::PixelFormat;

// kit_ plans failures of single kit calls, records the calls made and counts open handles, while
// output_ collects the debug lines. Both are members, so every test starts with new ones; the
// imaging plans live outside the fixture and are cancelled in TearDown.
class CapsPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-caps-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    imaging::testing::FailNextImageCreations(0, imaging::S_OK);
    imaging::testing::FailNextBitmapCreations(0, imaging::S_OK);
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path Write(const char* name, const std::vector<std::uint8_t>& bytes) {
    imaging_test::WriteFile(folder_ / name, bytes);
    return folder_ / name;
  }
  // A JPEG over kLargeJpegBytes: noise does not compress.
  std::filesystem::path LargeJpeg() {
    imaging::Pixels noise;
    imaging::Allocate(1000, 800, PixelFormat::Format24bppRGB, noise);
    std::mt19937 random(7);
    for (auto& byte : noise.bytes) byte = static_cast<std::uint8_t>(random());
    const auto file = Write("large.jpg", imaging_test::Encoded(imaging::codecs::Container::Jpeg, noise, 100));
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a path.
    EXPECT_GT(std::filesystem::file_size(file), kLargeJpegBytes);
    return file;
  }

  std::filesystem::path folder_;
  caps::testing::TestControl kit_;
  debugout::DebugOutputCapture output_;
};

// A 1000 x 1000 JPEG turned a quarter by its EXIF block: every step of the photo path runs.
std::vector<std::uint8_t> TurnedSquareJpeg() {
  // A square picture is neither 4:3 nor 3:4, so it has to be cropped as well as turned.
  auto jpeg = imaging_test::Encoded(imaging::codecs::Container::Jpeg, imaging_test::Gradient(1000, 1000));
  const std::vector<std::uint8_t> exif = {0xFF, 0xE1, 0,    34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                          1,    0,    0x12, 1,  3,   0,   1,   0,   0, 0, 6,   0,   0,  0, 0, 0, 0, 0};
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
  return jpeg;
}

TEST_F(CapsPathTest, EachKitFailureOfAPhotoWritesItsLines) {
  const auto photo = Write("p.jpg", TurnedSquareJpeg());
  // Which failures are fatal shows in `made`. Without a format, a size or a rendering there is no
  // thumbnail, while a failed setting, turn or crop is logged and the work goes on without it. A
  // failed stream opening writes nothing, since the reader takes over.
  struct Case {
    KitCall call;
    bool made;
    std::vector<std::string> lines;
  } const cases[] = {
      {KitCall::GetFileFormat,
       false,
       {"ERROR p.jpg .\\caps\\Session.cpp 674", "ERROR 7 .\\caps\\Session.cpp 675",
        "ERROR p.jpg .\\QorAlbumModule.cpp 630"}},
      {KitCall::NewSessionFromStream, true, {}},  // the reader opens it
      {KitCall::SetFullSizeDecoding, true, {"ERROR 7 .\\caps\\Session.cpp 565"}},
      {KitCall::SetBackgroundColor, true, {"ERROR 7 .\\caps\\Session.cpp 577"}},
      {KitCall::GetImageSize, false, {"ERROR p.jpg .\\QorAlbumModule.cpp 692"}},
      {KitCall::BeginRotation, true, {"ERROR p.jpg .\\QorAlbumModule.cpp 712"}},
      {KitCall::Rotate, true, {"ERROR p.jpg .\\QorAlbumModule.cpp 716"}},
      {KitCall::EndRotation, true, {"ERROR p.jpg .\\QorAlbumModule.cpp 720"}},
      {KitCall::Crop, true, {"ERROR 7 .\\caps\\Session.cpp 643", "ERROR p.jpg .\\QorAlbumModule.cpp 794"}},
      {KitCall::Render, false, {"ERROR 7 .\\caps\\Session.cpp 659", "ERROR p.jpg .\\QorAlbumModule.cpp 827"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    output_.Clear();
    // Makes the first such call fail with code 7, the number that appears in those lines that
    // print the kit's error.
    kit_.FailNth(c.call, 1, 7);
    const auto thumbnail = MakePhotoThumbnail(photo, u"p.jpg");
    EXPECT_EQ(thumbnail.has_value(), c.made);
    EXPECT_EQ(album_test::AlbumLines(output_.Text()), c.lines);
    if (thumbnail) {
      // The file keeps its full size even when the turn or the crop was left out.
      EXPECT_EQ(thumbnail->bitmap.size(), 131138u);
    }
    // Handles have to be closed on the failing ways too, not only after a finished thumbnail.
    EXPECT_EQ(kit_.OpenHandles(), 0);
  }
}

TEST_F(CapsPathTest, APhotoRunsTheKitStepsInOrderAndClosesEverything) {
  const auto photo = Write("p.jpg", TurnedSquareJpeg());
  // With both of these failing, the direct opening from the path is reached, so the list below
  // contains all three ways to open a file.
  kit_.FailNth(KitCall::NewSessionFromStream);
  kit_.FailNth(KitCall::NewSessionFromReader);
  const auto thumbnail = MakePhotoThumbnail(photo);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->pictureWidth, 1000u);
  // The order matters: the picture is turned before it is cropped, because the crop applies to the
  // turned picture. The releases come last, with the session ahead of the stream and the reader.
  EXPECT_EQ(kit_.Calls(),
            (std::vector<std::string>{
                "GetFileFormat", "OpenFileStream", "NewSessionFromStream", "OpenFileReader", "NewSessionFromReader",
                "NewSessionFromFile", "GetImageSize", "SetFullSizeDecoding", "SetBackgroundColor", "BeginRotation",
                "Rotate", "EndRotation", "Crop", "Render", "ReleaseSession", "ReleaseStream", "ReleaseReader"}));
  // Nothing opens: the direct opening fails too.
  output_.Clear();
  // Planned anew, because the first run has used up its failures.
  kit_.FailNth(KitCall::NewSessionFromStream);
  kit_.FailNth(KitCall::NewSessionFromReader);
  kit_.FailNth(KitCall::NewSessionFromFile);
  EXPECT_FALSE(MakePhotoThumbnail(photo, u"p.jpg"));
  EXPECT_EQ(album_test::AlbumLines(output_.Text()), std::vector<std::string>{"ERROR p.jpg .\\QorAlbumModule.cpp 666"});
  EXPECT_EQ(kit_.OpenHandles(), 0);
}

TEST_F(CapsPathTest, ALargeJpegIsScaledDownFirstWhenStreamAndReaderFail) {
  const auto large = LargeJpeg();
  // Leaves a large file with the scaled opening first and the direct one after it.
  const auto failStreamAndReader = [&] {
    kit_.FailNth(KitCall::NewSessionFromStream);
    kit_.FailNth(KitCall::NewSessionFromReader);
  };
  failStreamAndReader();
  // Clears the record of calls but not the failures just planned, so index 0 below is the first
  // call made for this thumbnail.
  kit_.ClearCalls();
  auto thumbnail = MakePhotoThumbnail(large);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->pictureWidth, 320u);
  EXPECT_EQ(thumbnail->pictureHeight, 256u);
  const std::vector<std::string> calls = kit_.Calls();
  // Entries 0 to 4 are the format check and the two failed openings, each with its stream or
  // reader. The next call must be the session over the scaled bitmap.
  EXPECT_EQ(calls[5], "NewSessionFromRawBitmap");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "NewSessionFromFile"), 0);

  // Each failure of the path is written, and the file is then opened directly at full size.
  struct Case {
    const char* what;
    std::function<void()> plan;
    std::vector<std::string> lines;
  } const cases[] = {
      {"the picture",
       [] { imaging::testing::FailNextImageCreations(1, imaging::E_FAIL); },
       {"ERROR -2147467259 .\\caps\\Session.cpp 215"}},
      {"the scaled picture",
       [] { imaging::testing::FailNextBitmapCreations(1, imaging::E_OUTOFMEMORY); },
       {"ERROR -2147024882 .\\caps\\Session.cpp 228"}},
      {"the kit's session",
       [&] { kit_.FailNth(KitCall::NewSessionFromRawBitmap, 1, 9); },
       {"ERROR 9 .\\caps\\Session.cpp 356", "ERROR l.jpg .\\caps\\Session.cpp 357"}},
      {"the kit's size",
       [&] { kit_.FailNth(KitCall::GetImageSize, 1, 9); },
       {"ERROR 9 .\\caps\\Session.cpp 369", "ERROR l.jpg .\\caps\\Session.cpp 370"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    output_.Clear();
    failStreamAndReader();
    // Added after the stream and reader failures, so that three steps fail in the same run.
    c.plan();
    thumbnail = MakePhotoThumbnail(large, u"l.jpg");
    ASSERT_TRUE(thumbnail);
    // A width of 1000 shows that the direct opening was used; the scaled way would report 320.
    EXPECT_EQ(thumbnail->pictureWidth, 1000u);
    EXPECT_EQ(album_test::AlbumLines(output_.Text()), c.lines);
    EXPECT_EQ(kit_.OpenHandles(), 0);
  }
}

TEST_F(CapsPathTest, EachKitFailureOfAVideoWritesItsLines) {
  const auto clip = folder_ / "clip.mp4";
  ASSERT_TRUE(WriteTestVideo(clip, 64, 48, 5, 255, 0, 0));
  VideoThumbnailObject object;
  // The first grab of an object writes an extra "Init" line. Making it here keeps that line out of
  // the cases, so their order does not matter.
  ASSERT_TRUE(MakeVideoThumbnail(object, clip));  // the object's first use is behind us
  // The grab itself succeeds in each case and writes these lines; the failure follows when the kit
  // handles the grabbed bitmap.
  const std::vector<std::string> grab = {"CQorVideoThumnail::GrabThumbnail(v.mp4)",
                                         "IGetThumbnail::get_Thumbnail  HRESULT = 0  hBitmap = 1", "v.mp4 32 256 192"};
  struct Case {
    KitCall call;
    std::vector<std::string> lines;
  } const cases[] = {
      {KitCall::NewSessionFromRawBitmap, {"ERROR 7 .\\caps\\Session.cpp 478", "ERROR v.mp4 .\\QorAlbumModule.cpp 558"}},
      {KitCall::Render, {"ERROR 7 .\\caps\\Session.cpp 659", "ERROR v.mp4 .\\QorAlbumModule.cpp 580"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    output_.Clear();
    kit_.FailNth(c.call, 1, 7);
    // Unlike a photo, a video has no other way to open its picture, so a failed session is already
    // the end.
    EXPECT_FALSE(MakeVideoThumbnail(object, clip, u"v.mp4"));
    std::vector<std::string> lines = grab;
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(album_test::AlbumLines(output_.Text()), lines);
    EXPECT_EQ(kit_.OpenHandles(), 0);
  }
}

TEST(CapsBufferTest, RowsAreWholeWordsAndAFailureIsWritten) {
  CapsBuffer buffer;
  // Three pixels of 2 bytes take 6 bytes, rounded up to a multiple of four: 8 per row and 16 for
  // two rows.
  ASSERT_TRUE(buffer.Allocate(3, 2));
  EXPECT_EQ(buffer.stride(), 8u);
  EXPECT_EQ(buffer.size(), 16u);
  debugout::DebugOutputCapture output;
  // A width of 0 is refused, and the pixels of the earlier allocation are given up as well.
  EXPECT_FALSE(buffer.Allocate(0, 2));
  EXPECT_EQ(buffer.pixels(), nullptr);
  EXPECT_EQ(album_test::AlbumLines(output.Text()), std::vector<std::string>{"ERROR .\\caps\\Buffer.cpp 38"});
}

}  // namespace
}  // namespace Lumvik::Services::CameraAlbum
