/*
 * Exercises the picture helpers on real files below a temporary device root. Pictures are encoded
 * in memory, written under that root, loaded by device path, then copied to an engine image,
 * scaled, or encoded again to a file or stream. The failure tests check what is left afterwards as
 * well as the code returned: the old file, no extra file, no picture, no commit. Protected files
 * go through a fake that records the order of the rights calls. The device root and the rights
 * dialog owner are global state, so tests that change them put them back.
 */
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/imaging/encoding.h"
#include "foundation/imaging/imaging_image.h"
#include "platform/debug/debug_output.h"
#include "platform/device/device_path.h"
#include "platform/imaging/test_control.h"
#include "tests/foundation/imaging/test_images.h"

namespace fs = std::filesystem;

namespace {

using imaging::PixelFormat;
using imaging::codecs::Container;
using imaging_test::Encoded;
using imaging_test::Gradient;
using imaging_test::ReadFile;
using imaging_test::WriteFile;

class ImagingHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's
    // directories.
    root = fs::temp_directory_path() / ("lumvik-imaging-" + std::to_string(::getpid()));
    fs::create_directories(root / "pictures");
    device::SetRoot(root);
  }
  void TearDown() override {
    // The device root is reset before the directory it names is deleted.
    device::SetRoot({});
    fs::remove_all(root);
  }

  // Writes the picture under pictures/ and gives its device path.
  std::u16string Picture(const char* name, const std::vector<std::uint8_t>& bytes) {
    WriteFile(root / "pictures" / name, bytes);
    // Each char is widened by itself to a UTF-16 unit, which is right only for ASCII names.
    return u"\\pictures\\" + std::u16string(name, name + std::strlen(name));
  }

  // Counts every entry in the directory, so a temporary file left by an encode shows up as one too
  // many.
  std::size_t FilesInPictures() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(root / "pictures"), fs::directory_iterator()));
  }

  imaging::ImageInfo InfoOfFile(const fs::path& path) {
    std::shared_ptr<imaging::Image> image;
    imaging::ImageInfo info;
    EXPECT_EQ(imaging::ImagingFactory().CreateImageFromFile(path, &image), imaging::S_OK);
    // If the file could not be opened, the test is marked failed and the info goes back as
    // constructed, so the caller's size checks still run.
    if (image) image->GetImageInfo(&info);
    return info;
  }

  fs::path root;
};

// The bottom row of a picture, in the engine's RGBA order, must arrive first.
TEST_F(ImagingHelpers, CopyToEngineImageShrinksToFitAndFlipsRows) {
  struct Case {
    std::uint32_t width, height, engineWidth, engineHeight;
  } cases[] = {{1024, 768, 512, 384}, {100, 50, 100, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ImagingImage picture;
    ASSERT_EQ(picture.Load(Picture("copy.png", Encoded(Container::Png, Gradient(c.width, c.height)))), imaging::S_OK);
    molvo::Image engineImage;
    ASSERT_EQ(picture.CopyToEngineImage(engineImage), imaging::S_OK);
    EXPECT_EQ(engineImage.GetWidth(), c.engineWidth);
    EXPECT_EQ(engineImage.GetHeight(), c.engineHeight);
    const std::vector<std::uint8_t>& rgba = engineImage.GetPixels();
    ASSERT_EQ(rgba.size(), std::size_t{c.engineWidth} * c.engineHeight * 4);
    // Byte offset of the last stored row: for 512 x 384 it is 383 * 512 * 4 = 784384.
    const std::size_t lastRow = (c.engineHeight - 1) * std::size_t{c.engineWidth} * 4;
    EXPECT_GE(rgba[1], 250);          // green is full at the picture's bottom: now the first row
    EXPECT_LE(rgba[lastRow + 1], 5);  // and none at its top: now the last row
    EXPECT_EQ(rgba[2], 96);           // blue
    EXPECT_EQ(rgba[3], 255);          // opaque
  }
}

TEST_F(ImagingHelpers, ScaledSizeFollowsTheFitAndEnlargeRules) {
  struct Case {
    std::uint32_t width, height, boxWidth, boxHeight;
    bool fit, enlarge;
    std::optional<BitmapSize> expected;
  } cases[] = {
      {100, 50, 300, 300, true, true, BitmapSize{300, 150}},  // enlarged to the box's width
      {100, 50, 300, 300, true, false, BitmapSize{100, 50}},  // fits already: its own size
      {50, 100, 300, 300, true, true, BitmapSize{150, 300}},
      {1024, 768, 512, 512, true, false, BitmapSize{512, 384}},
      {768, 1024, 512, 512, true, false, BitmapSize{384, 512}},
      {1000, 100, 200, 50, true, false, BitmapSize{200, 20}},  // one side too large shrinks too
      {100, 50, 80, 80, false, false, BitmapSize{80, 50}},
      {100, 50, 300, 300, false, true, BitmapSize{300, 300}},  // stretched
      {100, 50, 80, 20, false, true, BitmapSize{80, 20}},
      {100, 50, 0, 300, true, true, std::nullopt},     // a zero side asked for
      {0, 50, 300, 300, false, true, std::nullopt},    // a picture without size
      {5000, 1, 100, 100, true, false, std::nullopt},  // a side that comes out zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaledBitmapSize(c.width, c.height, c.boxWidth, c.boxHeight, c.fit, c.enlarge), c.expected)
        << c.width << "x" << c.height << " in " << c.boxWidth << "x" << c.boxHeight << " fit " << c.fit << " enlarge "
        << c.enlarge;
  }
}

TEST_F(ImagingHelpers, SaveScaledFitsAndEnlargesIntoTheBox) {
  ImagingImage picture;
  ASSERT_EQ(picture.Load(Picture("wide.jpg", Encoded(Container::Jpeg, Gradient(200, 100)))), imaging::S_OK);
  // The encoder follows the type name given here, so a loaded JPEG is saved as PNG. 200 x 100
  // grows by 1.5 to 300 x 150, and the quality of 80 does not make the PNG encoder fail.
  ASSERT_EQ(picture.SaveScaled(u"\\pictures\\thumb.png", u"image/png", 300, 300, true, true, 80), imaging::S_OK);
  const imaging::ImageInfo info = InfoOfFile(root / "pictures" / "thumb.png");
  EXPECT_EQ(info.width, 300u);
  EXPECT_EQ(info.height, 150u);

  std::shared_ptr<imaging::BitmapImage> bitmap;
  // A box without a usable size gives a general failure, the same code as having no picture
  // loaded.
  EXPECT_EQ(picture.CreateScaledBitmap(0, 300, true, true, &bitmap), imaging::E_FAIL);
  EXPECT_EQ(ImagingImage().CreateScaledBitmap(10, 10, true, true, &bitmap), imaging::E_FAIL);  // nothing loaded
}

TEST_F(ImagingHelpers, JpegQualityIsAppliedAndPngTakesNone) {
  imaging::BitmapImage image(Gradient(256, 256));
  ASSERT_EQ(EncodeImageToFile(u"\\pictures\\fine.jpg", u"image/jpeg", &image, 95), imaging::S_OK);
  ASSERT_EQ(EncodeImageToFile(u"\\pictures\\coarse.jpg", u"image/jpeg", &image, 10), imaging::S_OK);
  // File size is the evidence that the quality reached the encoder: the same pixels at 10 must
  // take less room than at 95.
  EXPECT_LT(fs::file_size(root / "pictures" / "coarse.jpg"), fs::file_size(root / "pictures" / "fine.jpg"));
  // The PNG encoder refuses any parameter, so this succeeds only when none is set.
  EXPECT_EQ(EncodeImageToFile(u"\\pictures\\same.png", u"image/png", &image, 10), imaging::S_OK);
  EXPECT_EQ(InfoOfFile(root / "pictures" / "same.png").width, 256u);
  EXPECT_EQ(EncodeImageToFile(u"\\pictures\\same.bmp", u"image/bmp", &image, 10), imaging::S_OK);
}

TEST_F(ImagingHelpers, FailedEncodeKeepsTheOldFile) {
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  Picture("keep.jpg", old);
  imaging::BitmapImage image(Gradient(16, 16));
  // GIF pictures can be read, but there is no encoder for them.
  EXPECT_EQ(EncodeImageToFile(u"\\pictures\\keep.jpg", u"image/gif", &image, 50), imaging::E_FAIL);
  EXPECT_EQ(EncodeImageToFile(u"\\pictures\\keep.jpg", u"image/JPEG", &image, 50), imaging::E_FAIL);  // exact match
  EXPECT_EQ(EncodeImageToFile(u"\\pictures\\keep.jpg", u"image/jpeg", nullptr, 50), imaging::E_FAIL);
  // Quality is out of range above 100, and this keeps its own code instead of the general failure.
  EXPECT_EQ(EncodeImageToFile(u"\\pictures\\keep.jpg", u"image/jpeg", &image, 101), imaging::E_INVALIDARG);

  // A picture whose header reads but whose data is cut off fails while encoding.
  std::vector<std::uint8_t> cut = Encoded(Container::Jpeg, Gradient(256, 256));
  // Half the data keeps the header whole, so opening succeeds and the damage appears only after
  // encoding has begun.
  cut.resize(cut.size() / 2);
  std::shared_ptr<imaging::Image> damaged;
  ASSERT_EQ(imaging::ImagingFactory().CreateImageFromBuffer(
                std::make_shared<const std::vector<std::uint8_t>>(std::move(cut)), &damaged),
            imaging::S_OK);
  EXPECT_EQ(EncodeImageToFile(u"\\pictures\\keep.jpg", u"image/png", damaged.get(), 50), imaging::kImageDamaged);

  // None of the five failures may touch the target, so its contents can be replaced only once an
  // encode has succeeded.
  EXPECT_EQ(ReadFile(root / "pictures" / "keep.jpg"), old);
  EXPECT_EQ(FilesInPictures(), 1u);  // no temporary file left behind
  // The same target then accepts a good encode, which shows that the failures left nothing
  // blocking it.
  EXPECT_EQ(EncodeImageToFile(u"\\pictures\\keep.jpg", u"image/jpeg", &image, 50), imaging::S_OK);
  EXPECT_EQ(InfoOfFile(root / "pictures" / "keep.jpg").width, 16u);
  EXPECT_EQ(FilesInPictures(), 1u);
}

TEST_F(ImagingHelpers, FilesThatAreNoPicturesGiveTheDecodeFailure) {
  const std::u16string text = Picture("notes.jpg", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'});
  EXPECT_EQ(ImagingImage().Load(text), imaging::kUnknownImageFormat);
  imaging::drm::testing::FakeProtectedFiles drm;  // asked, and it says "not protected"
  EXPECT_EQ(ImagingImage().Load(text), imaging::kUnknownImageFormat);
  // An unprotected file must not reach any of the rights functions, even when its format is
  // unknown.
  EXPECT_TRUE(drm.Calls().empty());
  EXPECT_EQ(ImagingImage().Load(u"\\pictures\\missing.png"), imaging::kFileNotFound);
  // A path that climbs out with .. is refused as an argument, not reported as a missing file.
  EXPECT_EQ(ImagingImage().Load(u"..\\outside.png"), imaging::E_INVALIDARG);

  std::vector<std::uint8_t> cut = Encoded(Container::Png, Gradient(64, 64));
  cut.resize(cut.size() * 3 / 4);
  ImagingImage truncated;
  ASSERT_EQ(truncated.Load(Picture("cut.png", cut)), imaging::S_OK);  // the header is whole
  molvo::Image engineImage;
  EXPECT_EQ(truncated.CopyToEngineImage(engineImage), imaging::kImageDamaged);
  // A failed copy leaves the engine image empty, not partly filled.
  EXPECT_EQ(engineImage.GetWidth(), 0u);
}

TEST_F(ImagingHelpers, ProtectedFilesAreReadThroughTheRightsFunctions) {
  imaging::drm::testing::FakeProtectedFiles drm;
  SetRightsDialogOwner(7);
  const std::u16string path = Picture("locked.png", Encoded(Container::Png, Gradient(40, 20)));
  drm.MarkProtected(root / "pictures" / "locked.png");
  {
    ImagingImage picture;
    ASSERT_EQ(picture.LoadProtected(path), imaging::S_OK);
    // Loading again into the same object must release the file it holds, or two would be open at
    // the check below.
    ASSERT_EQ(picture.LoadProtected(path), imaging::S_OK);  // the first file is given back first
    molvo::Image engineImage;
    EXPECT_EQ(picture.CopyToEngineImage(engineImage), imaging::S_OK);
    EXPECT_EQ(engineImage.GetWidth(), 40u);
    // The file stays open as long as the picture is loaded, and leaving the scope gives it back.
    EXPECT_EQ(drm.OpenFiles(), 1u);
  }
  EXPECT_EQ(drm.OpenFiles(), 0u);
  // The first load gives verify and open. The second verifies, then commits and closes the first
  // file before it opens its own, and the destructor adds the last commit and close.
  EXPECT_EQ(drm.Calls(),
            (std::vector<std::string>{"verify owner=7 rights=2 flags=1", "open", "verify owner=7 rights=2 flags=1",
                                      "commit rights=2 flags=1", "close", "open", "commit rights=2 flags=1", "close"}));
  // The owner is global, and another test expects calls with owner=0.
  SetRightsDialogOwner(0);
}

TEST_F(ImagingHelpers, ProtectedFileFailuresLeaveNoPicture) {
  imaging::drm::testing::FakeProtectedFiles drm;
  const std::u16string garbled = Picture("garbled.jpg", {'x', 'y', 'z'});
  drm.MarkProtected(root / "pictures" / "garbled.jpg");
  // Load turns to the rights functions by itself for a protected file, but the contents are still
  // no picture, so the format failure is what comes back.
  EXPECT_EQ(ImagingImage().Load(garbled), imaging::kUnknownImageFormat);  // tried as a protected file
  EXPECT_EQ(drm.Calls().front(), "verify owner=0 rights=2 flags=1");

  const std::u16string path = Picture("locked.png", Encoded(Container::Png, Gradient(8, 8)));
  drm.MarkProtected(root / "pictures" / "locked.png");
  drm.SetVerifyResult(imaging::E_ACCESSDENIED);
  // A refused check comes back to the caller with its own code.
  EXPECT_EQ(ImagingImage().LoadProtected(path), imaging::E_ACCESSDENIED);

  drm.SetVerifyResult(imaging::S_OK);
  // A read that delivers less than the whole file must fail the load, not pass on a shortened
  // picture.
  drm.ShortenNextRead();
  ImagingImage shortRead;
  EXPECT_EQ(shortRead.LoadProtected(path), imaging::E_FAIL);
  std::shared_ptr<imaging::BitmapImage> bitmap;
  EXPECT_EQ(shortRead.CreateScaledBitmap(8, 8, true, false, &bitmap), imaging::E_FAIL);
}

TEST_F(ImagingHelpers, FailedImageQueryIsLogged) {
  ImagingImage picture;
  ASSERT_EQ(picture.Load(Picture("a.bmp", Encoded(Container::Bmp, Gradient(10, 10)))), imaging::S_OK);
  debugout::DebugOutputCapture output;
  constexpr imaging::HRESULT kNoInterface = static_cast<imaging::HRESULT>(0x80004002);
  // Only the next query fails. The second copy then succeeds on the same object, so the failure
  // did not damage the loaded picture.
  imaging::testing::FailNextImageQuery(kNoInterface);
  molvo::Image engineImage;
  EXPECT_EQ(picture.CopyToEngineImage(engineImage), kNoInterface);
  EXPECT_EQ(output.Text(), "Failed to query for IID_IImage\n");
  EXPECT_EQ(picture.CopyToEngineImage(engineImage), imaging::S_OK);
}

// Records what reaches it, as the contacts service's stream would receive it.
class RecordingStream final : public imaging::ByteStream {
 public:
  imaging::HRESULT Write(const void* data, std::size_t size) override { return bytes.Write(data, size); }
  imaging::HRESULT Commit(std::uint32_t flags) override {
    // The flags of each call are kept, so a test can check both how many commits came and with
    // which flags.
    commits.push_back(flags);
    return imaging::S_OK;
  }
  imaging::MemoryStream bytes;
  std::vector<std::uint32_t> commits;
};

TEST_F(ImagingHelpers, EncodeImageToStreamWritesJpegAndCommits) {
  imaging::BitmapImage image(Gradient(64, 32));
  RecordingStream stream;
  EXPECT_EQ(EncodeImageToStream(nullptr, u"image/jpeg", &image), imaging::E_FAIL);
  EXPECT_EQ(EncodeImageToStream(&stream, u"image/jpeg", nullptr), imaging::E_FAIL);
  EXPECT_EQ(EncodeImageToStream(&stream, u"image/tiff", &image), imaging::E_FAIL);
  // A failed encode must not commit, or the receiver could take an incomplete picture for a
  // finished one.
  EXPECT_TRUE(stream.commits.empty());

  ASSERT_EQ(EncodeImageToStream(&stream, u"image/jpeg", &image), imaging::S_OK);
  // Exactly one commit is expected, with flags of 0.
  EXPECT_EQ(stream.commits, std::vector<std::uint32_t>{0});
  std::shared_ptr<imaging::Image> decoded;
  ASSERT_EQ(imaging::ImagingFactory().CreateImageFromBuffer(
                std::make_shared<const std::vector<std::uint8_t>>(stream.bytes.Bytes()), &decoded),
            imaging::S_OK);
  imaging::ImageInfo info;
  decoded->GetImageInfo(&info);
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 32u);

  imaging::Guid clsid;
  EXPECT_EQ(GetEncoderClsid(u"image/bmp", &clsid), imaging::S_OK);
  // The type name has to match exactly, so a trailing space is enough to find no encoder.
  EXPECT_EQ(GetEncoderClsid(u"image/bmp ", &clsid), imaging::E_FAIL);
}

}  // namespace
