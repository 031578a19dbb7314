/*
 * Checks how photos and videos become small RGB565 bitmap files, from the crop arithmetic to the
 * bytes written. Pictures are encoded or recorded into a temporary folder, passed to
 * MakePhotoThumbnail or MakeVideoThumbnail, and the resulting bitmap is read back by byte offset
 * and pixel. Planned failures of image creation and video grabbing force the fallback openings and
 * the error lines. These plans are kept outside the fixture, so its tear-down cancels whatever a
 * test has left over.
 */
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "foundation/imaging/exif_orientation.h"
#include "platform/debug/debug_output.h"
#include "platform/imaging/factory.h"
#include "platform/video_thumbnail/test_control.h"
#include "programs/album_demo_maker/test_video.h"
#include "services/camera_album/album_thumbnail.h"
#include "tests/foundation/imaging/test_images.h"
#include "tests/services/camera_album/album_log_lines.h"

namespace Lumvik::Services::CameraAlbum {
namespace {

using imaging::PixelFormat;

TEST(ThumbnailLayoutTest, CropsToTheNearestRatioInSinglePrecision) {
  // The crop is centred. 1200x300 has ratio 4, so the width becomes 300 * 2.9333334 = 880 and the
  // left edge (1200 - 880) / 2 = 160. 900x1000 becomes 750 wide with 75 cut from each side.
  // 720x1280 and 100x400 are both cut to a height of 1.65 times the width, 1188 and 165, yet only
  // the narrower one gets a 128x256 thumbnail. For 100x400 the top edge is 235 / 2 = 117.5, cut to
  // 117.
  struct Case {
    std::uint32_t width, height;
    CropRect crop;
    std::uint32_t thumbWidth, thumbHeight;
  } const cases[] = {
      {640, 480, {0, 0, 640, 480}, 256, 256},       // exactly 4:3: no crop
      {1000, 1000, {0, 125, 1000, 750}, 256, 256},  // 1000 / 1.3333334f is 750.0f
      {1200, 300, {160, 0, 880, 300}, 256, 128},    // wider than 2.9333334: keeps the height
      {720, 1280, {0, 46, 720, 1188}, 256, 256},   {480, 640, {0, 0, 480, 640}, 256, 256},  // exactly 0.75
      {900, 1000, {75, 0, 750, 1000}, 256, 256},  // between 0.75 and 1: keeps the height
      {100, 400, {0, 117, 100, 165}, 128, 256},
  };
  for (const Case& c : cases) {
    const ThumbnailLayout layout = LayoutThumbnail(c.width, c.height);
    EXPECT_EQ(layout.crop, c.crop) << c.width << "x" << c.height;
    EXPECT_EQ(layout.width, c.thumbWidth) << c.width << "x" << c.height;
    EXPECT_EQ(layout.height, c.thumbHeight) << c.width << "x" << c.height;
  }
}

// A JPEG with an EXIF block that gives `orientation`.
std::vector<std::uint8_t> WithExifOrientation(std::vector<std::uint8_t> jpeg, std::uint16_t orientation) {
  // The block is 36 bytes long, of which the last 34 are covered by the length given in its fourth
  // byte. Only the low byte of the orientation is stored, which is enough for the values used
  // here.
  const std::vector<std::uint8_t> segment = {0xFF,
                                             0xE1,
                                             0,
                                             34,
                                             'E',
                                             'x',
                                             'i',
                                             'f',
                                             0,
                                             0,
                                             'I',
                                             'I',
                                             42,
                                             0,
                                             8,
                                             0,
                                             0,
                                             0,
                                             1,
                                             0,
                                             0x12,
                                             0x01,
                                             3,
                                             0,
                                             1,
                                             0,
                                             0,
                                             0,
                                             static_cast<std::uint8_t>(orientation),
                                             0,
                                             0,
                                             0,
                                             0,
                                             0,
                                             0,
                                             0};
  // The block has to follow the two-byte start marker directly, so the input must hold at least
  // two bytes. The JPEG is taken by value, which leaves the caller's copy without the block.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

TEST(ExifOrientationTest, ReadsTheTagAndRefusesDamagedBlocks) {
  const auto jpeg = imaging_test::Encoded(imaging::codecs::Container::Jpeg, imaging_test::Gradient(8, 8));
  EXPECT_EQ(ReadExifOrientation(jpeg), std::nullopt);
  auto exif = WithExifOrientation(jpeg, 6);
  EXPECT_EQ(ReadExifOrientation(exif), 6);
  EXPECT_EQ(ClockwiseTurnOf(ReadExifOrientation(exif)), 90u);
  exif[14] = 200;  // the directory offset points past the block
  EXPECT_EQ(ReadExifOrientation(exif), std::nullopt);
  // The block fills bytes 2 to 37 of the file, so a span of 20 bytes ends inside it.
  EXPECT_EQ(ReadExifOrientation(std::span<const std::uint8_t>(exif).first(20)), std::nullopt);
}

// Each test gets a new folder, so files with the same name in different tests never meet.
class ThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/lumvik-thumbnail-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    // A count of 0 cancels planned failures that a test did not use up, which would otherwise hit
    // the next test.
    imaging::testing::FailNextImageCreations(0, imaging::S_OK);
    video::testing::FailNextGrabs(0);
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path Write(const char* name, const std::vector<std::uint8_t>& bytes) {
    imaging_test::WriteFile(folder_ / name, bytes);
    return folder_ / name;
  }
  std::filesystem::path Jpeg(const char* name, std::uint32_t width, std::uint32_t height) {
    return Write(name, imaging_test::Encoded(imaging::codecs::Container::Jpeg,
                                             imaging_test::Gradient(width, height, PixelFormat::Format24bppRGB)));
  }
  std::filesystem::path folder_;
};

// Reads four bytes, lowest first, so 0x42 0 2 0 gives 131138. The last byte is widened to unsigned
// before the shift, since shifting it by 24 as an int could reach the sign bit. The caller keeps
// at + 3 inside the vector.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
// The pixel at (x, y) counted from the top of a bitmap file.
std::uint16_t PixelAt(const std::vector<std::uint8_t>& bitmap, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t width = U32(bitmap, 18), height = U32(bitmap, 22);
  // Rows are stored bottom-up, so y is counted back from the last row. In a 256x256 file the pixel
  // (0, 0) lies 255 * 256 * 2 = 130560 bytes past the header. The sum leaves no room for row
  // padding and therefore needs an even width, as 256 is.
  const std::size_t at = kBitmapHeaderBytes + (std::size_t{height - 1 - y} * width + x) * 2;
  return static_cast<std::uint16_t>(bitmap[at] | bitmap[at + 1] << 8);
}
// The top five bits of an RGB565 pixel, so the result runs from 0 to 31.
std::uint32_t Red(std::uint16_t pixel) { return pixel >> 11; }

TEST_F(ThumbnailTest, APhotoBecomesAFramedBitmapFile) {
  const auto thumbnail = MakePhotoThumbnail(Jpeg("a.jpg", 640, 480));
  ASSERT_TRUE(thumbnail);
  const std::vector<std::uint8_t>& file = thumbnail->bitmap;
  // 256 * 256 pixels of 2 bytes are 131072, and the header adds 66. The assertion also keeps the
  // fixed offsets read below inside the file.
  ASSERT_EQ(file.size(), 131138u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  // Six 32-bit fields in a row from byte 2: file size, a reserved zero, the offset of the pixels,
  // the size of the info header, width and height.
  const std::uint32_t header[] = {131138, 0, 66, 40, 256, 256};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(U32(file, 2 + i * 4), header[i]) << i;
  // Two 16-bit fields are read at once, the first of them in the low half.
  EXPECT_EQ(U32(file, 26), 16u << 16 | 1);  // planes 1, 16 bits
  // Compression 3 means that colour masks follow the info header, which is why the pixels start at
  // 14 + 40 + 12 = 66.
  EXPECT_EQ(U32(file, 30), 3u);
  EXPECT_EQ(U32(file, 34), 131072u);
  EXPECT_EQ(U32(file, 54), 0xF800u);
  EXPECT_EQ(U32(file, 58), 0x07E0u);
  EXPECT_EQ(U32(file, 62), 0x001Fu);
  // Tests both ends and an inner point of each side for the white frame.
  for (std::uint32_t i : {0u, 100u, 255u}) {
    EXPECT_EQ(PixelAt(file, i, 0), 0xFFFF);
    EXPECT_EQ(PixelAt(file, i, 255), 0xFFFF);
    EXPECT_EQ(PixelAt(file, 0, i), 0xFFFF);
    EXPECT_EQ(PixelAt(file, 255, i), 0xFFFF);
  }
  // The picture is stretched over the whole square: red grows left to right.
  EXPECT_LT(Red(PixelAt(file, 2, 128)), 3u);
  // White also has red 31, so it is the check at x = 2 that shows the frame has ended by there.
  EXPECT_GT(Red(PixelAt(file, 253, 128)), 28u);
  EXPECT_EQ(thumbnail->pictureWidth, 640u);
  EXPECT_EQ(thumbnail->pictureHeight, 480u);
}

TEST_F(ThumbnailTest, ExifOrientationSixTurnsThePictureClockwise) {
  const auto jpeg = imaging_test::Encoded(imaging::codecs::Container::Jpeg, imaging_test::Gradient(480, 640));
  // The stored picture is 480x640; the size is reported after the turn, and at 4:3 nothing is
  // cropped.
  const auto thumbnail = MakePhotoThumbnail(Write("turned.jpg", WithExifOrientation(jpeg, 6)));
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->pictureWidth, 640u);
  EXPECT_EQ(thumbnail->pictureHeight, 480u);
  // The picture's left side (no red) is now at the top.
  EXPECT_LT(Red(PixelAt(thumbnail->bitmap, 128, 2)), 3u);
  EXPECT_GT(Red(PixelAt(thumbnail->bitmap, 128, 253)), 28u);
}

TEST_F(ThumbnailTest, AWidePictureGetsAWideThumbnail) {
  const auto thumbnail = MakePhotoThumbnail(Jpeg("wide.jpg", 1200, 300));
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(U32(thumbnail->bitmap, 18), 256u);
  EXPECT_EQ(U32(thumbnail->bitmap, 22), 128u);
  // 66 + 65536 = 65602 bytes: half the rows of the square thumbnail, under the same header.
  EXPECT_EQ(thumbnail->bitmap.size(), 66u + 256 * 128 * 2);
}

TEST_F(ThumbnailTest, OpeningsFallBackInTurn) {
  // A JPEG over 614400 bytes: noise does not compress.
  imaging::Pixels noise;
  ASSERT_EQ(imaging::Allocate(1000, 800, PixelFormat::Format24bppRGB, noise), imaging::S_OK);
  // The fixed seed gives the same noise, and so the same file, on every run.
  std::mt19937 random(7);
  for (auto& byte : noise.bytes) byte = static_cast<std::uint8_t>(random());
  const auto large = Write("large.jpg", imaging_test::Encoded(imaging::codecs::Container::Jpeg, noise, 100));
  // A file at or under the limit would take the small file's way, and the scaled opening would go
  // untested.
  ASSERT_GT(std::filesystem::file_size(large), kLargeJpegBytes);
  const auto small = Jpeg("small.jpg", 640, 480);

  // Stream and reader fail: a large file is scaled to a short side of 256 first.
  imaging::testing::FailNextImageCreations(2, imaging::E_FAIL);
  // The two planned failures use up the stream and the reader, so the third creation is the scaled
  // one: 1000x800 with its short side at 256 is 1000 * 256 / 800 = 320 wide.
  auto thumbnail = MakePhotoThumbnail(large);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->pictureWidth, 320u);
  EXPECT_EQ(thumbnail->pictureHeight, 256u);
  // A small one is opened directly from its path.
  imaging::testing::FailNextImageCreations(2, imaging::E_FAIL);
  thumbnail = MakePhotoThumbnail(small);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->pictureWidth, 640u);
  // Nothing opens.
  imaging::testing::FailNextImageCreations(3, imaging::E_FAIL);
  // A small file has three openings and a large one four, because scaling comes before the direct
  // opening. The counts of 3 and 4 therefore leave neither any way to open.
  EXPECT_FALSE(MakePhotoThumbnail(small));
  imaging::testing::FailNextImageCreations(4, imaging::E_FAIL);
  EXPECT_FALSE(MakePhotoThumbnail(large));
}

TEST_F(ThumbnailTest, FilesThatAreNoPicturesGiveNoThumbnail) {
  EXPECT_FALSE(MakePhotoThumbnail(Write("text.jpg", {'h', 'e', 'l', 'l', 'o'})));
  EXPECT_FALSE(MakePhotoThumbnail(folder_ / "missing.jpg"));
  std::vector<std::uint8_t> cut =
      imaging_test::Encoded(imaging::codecs::Container::Jpeg, imaging_test::Gradient(64, 64));
  // The first 40 bytes still pass as a JPEG by format, so this file fails later than the text file
  // does, at the opening.
  cut.resize(40);
  EXPECT_FALSE(MakePhotoThumbnail(Write("cut.jpg", cut)));
}

TEST_F(ThumbnailTest, AVideoGivesItsFirstPictureWithoutAFrame) {
  const auto file = folder_ / "clip.mp4";
  ASSERT_TRUE(WriteTestVideo(file, 64, 48, 5, 255, 0, 0));
  VideoThumbnailObject object;
  const auto thumbnail = MakeVideoThumbnail(object, file);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->bitmap.size(), 131138u);
  // The size is that of the grabbed picture, not the 64x48 of the clip.
  EXPECT_EQ(thumbnail->pictureWidth, 320u);
  EXPECT_EQ(thumbnail->pictureHeight, 240u);
  EXPECT_GT(Red(PixelAt(thumbnail->bitmap, 0, 0)), 25u);
  // White would pass the red check above as well, so the frame has to be ruled out separately.
  EXPECT_NE(PixelAt(thumbnail->bitmap, 0, 0), 0xFFFF);
  // The plan covers one grab only; the file after it fails because of its own eight bytes.
  video::testing::FailNextGrabs(1);
  EXPECT_FALSE(MakeVideoThumbnail(object, file));
  EXPECT_FALSE(MakeVideoThumbnail(object, Write("fake.mp4", {0, 0, 0, 0x18, 'f', 't', 'y', 'p'})));
}

// The debug lines of each way a thumbnail ends, compared whole.
TEST_F(ThumbnailTest, EachFailureAndEachVideoGrabWritesItsLines) {
  const auto clip = folder_ / "clip.mp4";
  ASSERT_TRUE(WriteTestVideo(clip, 64, 48, 5, 255, 0, 0));
  std::vector<std::uint8_t> cut =
      imaging_test::Encoded(imaging::codecs::Container::Jpeg, imaging_test::Gradient(64, 64));
  cut.resize(40);
  const auto text = Write("text.jpg", {'h', 'e', 'l', 'l', 'o'});
  const auto cutJpeg = Write("cut.jpg", cut);
  const auto fake = Write("fake.mp4", {0, 0, 0, 0x18, 'f', 't', 'y', 'p'});
  // Shared by the video cases, whose order matters: only the object's first grab writes the "Init"
  // line.
  VideoThumbnailObject object;
  // The second argument of each call is the name written to the log, which keeps the temporary
  // path out of the expected lines. The codes -2147467259 and 2147500037 are the same 32 bits,
  // printed signed and unsigned.
  struct Case {
    const char* what;
    std::function<bool()> make;
    std::vector<std::string> lines;
  } cases[] = {
      {"no picture format",
       [&] { return MakePhotoThumbnail(text, u"\\x.jpg").has_value(); },
       {"ERROR \\x.jpg .\\caps\\Session.cpp 674", "ERROR -2147467259 .\\caps\\Session.cpp 675",
        "ERROR \\x.jpg .\\QorAlbumModule.cpp 630"}},
      {"no file",
       [&] { return MakePhotoThumbnail(folder_ / "missing.jpg", u"m.jpg").has_value(); },
       {"ERROR m.jpg .\\caps\\Session.cpp 674", "ERROR -2147467259 .\\caps\\Session.cpp 675",
        "ERROR m.jpg .\\QorAlbumModule.cpp 630"}},
      {"a JPEG that does not open",
       [&] { return MakePhotoThumbnail(cutJpeg, u"c.jpg").has_value(); },
       {"ERROR c.jpg .\\QorAlbumModule.cpp 666"}},
      {"the first grab",
       [&] { return MakeVideoThumbnail(object, clip, u"v.mp4").has_value(); },
       {"CQorVideoThumnail::GrabThumbnail(v.mp4)", "Init CLSID_GetThumbnail.",
        "IGetThumbnail::get_Thumbnail  HRESULT = 0  hBitmap = 1", "v.mp4 32 256 192"}},
      {"a video that gives no picture",
       [&] { return MakeVideoThumbnail(object, fake, u"f.mp4").has_value(); },
       {"CQorVideoThumnail::GrabThumbnail(f.mp4)", "IGetThumbnail::get_Thumbnail  HRESULT = 2147500037  hBitmap = 0",
        "ERROR .\\QorVideoThumnail.cpp 70", "ERROR f.mp4 .\\QorAlbumModule.cpp 503"}},
  };
  debugout::DebugOutputCapture output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    output.Clear();
    // Only one case makes a thumbnail. The std::string makes this a comparison of the text, not of
    // two pointers.
    EXPECT_EQ(c.make(), c.what == std::string("the first grab"));
    EXPECT_EQ(album_test::AlbumLines(output.Text()), c.lines);
  }
}

TEST(LoadBitmapTest, LoadsOnlyItsOwnBitmapFiles) {
  // Given from the top row down: red and green, then blue and white.
  const std::vector<std::uint16_t> pixels = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  const auto file = EncodeRgb565Bitmap(2, 2, pixels);
  molvo::Image image;
  ASSERT_TRUE(LoadBitmapIntoImage(file, image));
  ASSERT_EQ(image.GetWidth(), 2u);
  // Bottom-up: the first row held is the picture's last (blue, white).
  const std::vector<std::uint8_t> firstTwo(image.GetPixels().begin(), image.GetPixels().begin() + 8);
  // Each pixel widens to four bytes and the five- and six-bit channels to full range, so blue 31
  // becomes 255.
  EXPECT_EQ(firstTwo, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255, 255, 255}));
  auto shortFile = file;
  shortFile.pop_back();
  EXPECT_FALSE(LoadBitmapIntoImage(shortFile, image));
  // A refused file leaves the image as it was loaded before.
  EXPECT_EQ(image.GetWidth(), 2u);
}

}  // namespace
}  // namespace Lumvik::Services::CameraAlbum
