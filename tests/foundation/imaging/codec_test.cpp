/*
 * Runs pictures through the imaging codecs in memory and checks what comes back: formats, sizes,
 * pixel values and failure codes. Test bytes come from the encoders or from a small GIF built by
 * hand, are opened through the factory, and are decoded by Render or by making a bitmap. Opening
 * and decoding are separate steps, so damaged or oversized data can pass the first and fail the
 * second. The later tests cover scaling, bitmap locking and encoder parameters, then the engine's
 * own image class, which stores RGBA bytes.
 */
#include <gif_lib.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "molvo_base/image.h"
#include "platform/imaging/factory.h"
#include "tests/foundation/imaging/test_images.h"

namespace {

using imaging::PixelFormat;
using imaging::codecs::Container;
using imaging_test::Encoded;
using imaging_test::Gradient;

// The result code is checked here, so a test that expects a refusal passes the code and can ignore
// the returned pointer.
std::shared_ptr<imaging::Image> FromBytes(std::vector<std::uint8_t> bytes, imaging::HRESULT expected = imaging::S_OK) {
  std::shared_ptr<imaging::Image> image;
  EXPECT_EQ(imaging::ImagingFactory().CreateImageFromBuffer(
                std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), &image),
            expected);
  return image;
}

imaging::Pixels RenderFull(const imaging::Image& image) {
  imaging::Pixels scratch;
  const imaging::Pixels* pixels = nullptr;
  EXPECT_EQ(image.Render(0, 0, scratch, pixels), imaging::S_OK);
  // Render hands back a pointer, so the pixels are copied before the local scratch buffer goes out
  // of scope.
  return pixels ? *pixels : imaging::Pixels{};
}

int LargestDifference(const imaging::Pixels& a, const imaging::Pixels& b) {
  int largest = 0;
  // Only the bytes that hold pixels are compared, not row padding. Size and format are taken from
  // the first picture, so the caller must know that the second has the same.
  const std::size_t rowBytes = a.width * imaging::BytesPerPixel(a.format);
  for (std::uint32_t y = 0; y < a.height; ++y) {
    for (std::size_t i = 0; i < rowBytes; ++i) largest = std::max(largest, std::abs(a.Row(y)[i] - b.Row(y)[i]));
  }
  return largest;
}

TEST(ImagingCodecs, EncodedPicturesDecodeBackInTheirFormat) {
  struct Case {
    Container container;
    PixelFormat format;
    PixelFormat decodedFormat;
    int tolerance;
  } cases[] = {
      {Container::Jpeg, PixelFormat::Format24bppRGB, PixelFormat::Format24bppRGB, 12},
      {Container::Jpeg, PixelFormat::Format32bppARGB, PixelFormat::Format24bppRGB, -1},  // alpha dropped
      {Container::Png, PixelFormat::Format24bppRGB, PixelFormat::Format24bppRGB, 0},
      {Container::Png, PixelFormat::Format32bppARGB, PixelFormat::Format32bppARGB, 0},
      {Container::Bmp, PixelFormat::Format24bppRGB, PixelFormat::Format24bppRGB, 0},
      {Container::Bmp, PixelFormat::Format32bppARGB, PixelFormat::Format32bppARGB, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.container));
    // A row of 37 pixels takes 37 * 3 = 111 bytes, which padding to a multiple of four makes 112.
    const imaging::Pixels original = Gradient(37, 21, c.format);  // odd width: padded 24-bit rows
    const auto image = FromBytes(Encoded(c.container, original));
    ASSERT_TRUE(image);
    imaging::ImageInfo info;
    ASSERT_EQ(image->GetImageInfo(&info), imaging::S_OK);
    EXPECT_EQ(info.width, 37u);
    EXPECT_EQ(info.height, 21u);
    EXPECT_EQ(info.pixelFormat, c.decodedFormat);
    const imaging::Pixels decoded = RenderFull(*image);
    ASSERT_EQ(decoded.format, c.decodedFormat);
    if (c.tolerance >= 0) {
      EXPECT_LE(LargestDifference(original, decoded), c.tolerance);
    }
  }
}

TEST(ImagingCodecs, JpegDecodesAtTheSmallestScaleCoveringTheAskedSize) {
  const auto image = FromBytes(Encoded(Container::Jpeg, Gradient(1600, 1200)));
  ASSERT_TRUE(image);
  // The sizes expected here are eighths of 1600 x 1200. Asking for 201 x 150 just misses 1/8 (200
  // x 150) and gets 1/4, while 512 x 384 gets 3/8, which is 600 x 450. One side alone can force
  // full size, and zero for both asks for no reduction.
  struct Case {
    std::uint32_t minWidth, minHeight, width, height;
  } cases[] = {
      {200, 150, 200, 150}, {201, 150, 400, 300}, {512, 384, 600, 450}, {1600, 1, 1600, 1200}, {0, 0, 1600, 1200}};
  for (const Case& c : cases) {
    imaging::Pixels scratch;
    const imaging::Pixels* pixels = nullptr;
    ASSERT_EQ(image->Render(c.minWidth, c.minHeight, scratch, pixels), imaging::S_OK);
    EXPECT_EQ(pixels->width, c.width) << c.minWidth;
    EXPECT_EQ(pixels->height, c.height) << c.minWidth;
  }
}

// A 4 x 2 GIF: a frame of 3 x 1 at (1, 1) over an empty screen, colour 2 transparent.
std::vector<std::uint8_t> SmallGif() {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &bytes,
      [](GifFileType* file, const GifByteType* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
        out->insert(out->end(), data, data + size);
        return size;
      },
      &error);
  const GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  // The background index is 0, which is red in this map. The decoder is still expected to leave
  // the uncovered screen transparent, not red.
  EGifPutScreenDesc(gif, 4, 2, 2, 0, map);
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, 2};
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  // A graphics control block applies to the image that follows it, so it must be written before
  // the image descriptor.
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
  EGifPutImageDesc(gif, 1, 1, 3, 1, false, nullptr);
  // One pixel each of red, green and index 2, the colour marked transparent above.
  GifPixelType line[3] = {0, 1, 2};
  EGifPutLine(gif, line, 3);
  EGifCloseFile(gif, &error);
  // The encoder works with its own copy of the colour map, so this one has to be freed separately.
  GifFreeMapObject(map);
  return bytes;
}

TEST(ImagingCodecs, GifFirstFrameIsDrawnOnATransparentScreen) {
  const auto image = FromBytes(SmallGif());
  ASSERT_TRUE(image);
  const imaging::Pixels pixels = RenderFull(*image);
  ASSERT_EQ(pixels.width, 4u);
  ASSERT_EQ(pixels.height, 2u);
  // Pixels are stored as blue, green, red, alpha. The value is put together in ARGB order, so
  // opaque red reads 0xFFFF0000.
  auto argb = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = pixels.Row(y) + x * 4;
    return std::uint32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0];
  };
  EXPECT_EQ(argb(0, 0), 0u);
  EXPECT_EQ(argb(0, 1), 0u);
  EXPECT_EQ(argb(1, 1), 0xFFFF0000u);
  EXPECT_EQ(argb(2, 1), 0xFF00FF00u);
  // The whole value must be 0: the blue of the map entry must not remain under zero alpha.
  EXPECT_EQ(argb(3, 1), 0u);  // the transparent colour
}

// Cut-off data fails either when the picture is made or when it is decoded,
// with a failure code: never a crash, never a half-grey picture.
TEST(ImagingCodecs, CutOffPicturesFailCleanly) {
  const imaging::Pixels original = Gradient(64, 48);
  for (Container container : {Container::Jpeg, Container::Png, Container::Bmp, Container::Gif}) {
    const std::vector<std::uint8_t> whole = container == Container::Gif ? SmallGif() : Encoded(container, original);
    for (double kept : {0.1, 0.5, 0.9}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(container) << " kept " << kept);
      std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * kept));
      std::shared_ptr<imaging::Image> image;
      const imaging::HRESULT made = imaging::ImagingFactory().CreateImageFromBuffer(
          std::make_shared<const std::vector<std::uint8_t>>(std::move(cut)), &image);
      // Failing at this point is one of two accepted outcomes. The code must be the one for damage
      // even with a tenth of the data left, not the one for an unknown format.
      if (imaging::Failed(made)) {
        EXPECT_EQ(made, imaging::kImageDamaged);
        continue;
      }
      std::shared_ptr<imaging::BitmapImage> bitmap;
      // An image that opened must fail now, when its pixels are needed, and must leave the bitmap
      // pointer empty.
      EXPECT_EQ(imaging::ImagingFactory().CreateBitmapFromImage(*image, 32, 24, PixelFormat::DontCare,
                                                                imaging::InterpolationHint::Bilinear, &bitmap),
                imaging::kImageDamaged);
      EXPECT_FALSE(bitmap);
    }
  }
}

TEST(ImagingCodecs, DataOfNoKnownFormatIsRefused) {
  // Empty input gets the same refusal as plain text, not the code for damaged data.
  FromBytes({}, imaging::kUnknownImageFormat);
  FromBytes({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, imaging::kUnknownImageFormat);
}

TEST(ImagingCodecs, OversizedPicturesAreRefusedBeforeAllocation) {
  std::vector<std::uint8_t> gif = SmallGif();
  // In a GIF the screen width and height follow the six-byte signature as two little-endian 16-bit
  // numbers. At four bytes per pixel this screen would need about 17 GB.
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;  // a 65535 x 65535 screen
  // Opening still succeeds, because the size limit is applied when pixels are asked for.
  const auto image = FromBytes(gif);
  ASSERT_TRUE(image);
  imaging::Pixels scratch;
  const imaging::Pixels* pixels = nullptr;
  EXPECT_EQ(image->Render(0, 0, scratch, pixels), imaging::kImageTooLarge);

  std::shared_ptr<imaging::BitmapImage> bitmap;
  // The image is a temporary that lives until the end of the full expression, so the reference
  // stays good during the call.
  EXPECT_EQ(imaging::ImagingFactory().CreateBitmapFromImage(*FromBytes(SmallGif()), 40000, 10, PixelFormat::DontCare,
                                                            imaging::InterpolationHint::Bilinear, &bitmap),
            imaging::kImageTooLarge);
  // A zero side is an invalid argument, a different failure from a side that is too large.
  EXPECT_EQ(imaging::ImagingFactory().CreateBitmapFromImage(*FromBytes(SmallGif()), 0, 10, PixelFormat::DontCare,
                                                            imaging::InterpolationHint::Bilinear, &bitmap),
            imaging::E_INVALIDARG);
}

TEST(ImagingScaling, BilinearKeepsTransparentColoursOutAndFillsAlpha) {
  imaging::Pixels source;
  ASSERT_EQ(imaging::Allocate(2, 1, PixelFormat::Format32bppARGB, source), imaging::S_OK);
  // One opaque red pixel beside a green one with zero alpha, in blue, green, red, alpha order.
  // Plain averaging of the channels would let the hidden green into the pixels between them.
  const std::uint8_t pixels[8] = {0, 0, 255, 255, /* transparent green: */ 0, 255, 0, 0};
  std::copy(pixels, pixels + 8, source.bytes.begin());
  imaging::Pixels scaled;
  ASSERT_EQ(imaging::ScaleBilinear(source, 4, 1, PixelFormat::Format32bppARGB, scaled), imaging::S_OK);
  for (std::uint32_t x = 0; x < 4; ++x) {
    const std::uint8_t* p = scaled.Row(0) + x * 4;
    // A fully transparent pixel shows no colour, so its colour bytes are not checked.
    if (p[3] == 0) continue;
    EXPECT_EQ(p[2], 255) << x;  // only red where anything shows
    EXPECT_EQ(p[1], 0) << x;
  }
  EXPECT_EQ(scaled.Row(0)[3], 255);
  // Byte 15 is the alpha of the fourth pixel, 3 * 4 + 3. The ends keep the alpha of the source
  // pixels: 255 on the left and 0 on the right.
  EXPECT_EQ(scaled.Row(0)[15], 0);

  imaging::Pixels opaque;
  ASSERT_EQ(imaging::ScaleBilinear(Gradient(3, 3), 6, 6, PixelFormat::Format32bppARGB, opaque), imaging::S_OK);
  for (std::uint32_t y = 0; y < 6; ++y)
    for (std::uint32_t x = 0; x < 6; ++x) EXPECT_EQ(opaque.Row(y)[x * 4 + 3], 255);
  // Red grows left to right through the interpolated columns.
  for (std::uint32_t x = 1; x < 6; ++x) EXPECT_GE(opaque.Row(2)[x * 4 + 2], opaque.Row(2)[(x - 1) * 4 + 2]);
}

TEST(ImagingBitmaps, LockGivesTheOwnFormatOnceAtATime) {
  imaging::BitmapImage bitmap(Gradient(8, 4, PixelFormat::Format32bppARGB));
  imaging::BitmapData data;
  EXPECT_EQ(bitmap.LockBits(nullptr, imaging::kLockRead, PixelFormat::Format24bppRGB, &data), imaging::E_INVALIDARG);
  // The fields are x, y, width and height: 6 + 4 = 10 runs past the width of 8. Neither refused
  // request leaves the bitmap locked, since the next lock succeeds.
  const imaging::Rect outside{6, 0, 4, 4};
  EXPECT_EQ(bitmap.LockBits(&outside, imaging::kLockRead, PixelFormat::DontCare, &data), imaging::E_INVALIDARG);
  const imaging::Rect inside{2, 1, 4, 2};
  ASSERT_EQ(bitmap.LockBits(&inside, imaging::kLockRead, PixelFormat::Format32bppARGB, &data), imaging::S_OK);
  EXPECT_EQ(data.width, 4u);
  // The stride is that of the whole bitmap, 8 * 4 = 32, not of the locked part, 4 * 4 = 16. Code
  // walking the rows must step by it.
  EXPECT_EQ(data.stride, 32);
  EXPECT_EQ(bitmap.LockBits(nullptr, imaging::kLockRead, PixelFormat::DontCare, &data), imaging::kBitmapLocked);
  EXPECT_EQ(bitmap.UnlockBits(&data), imaging::S_OK);
  // An unlock without a lock fails, so locks and unlocks have to be paired.
  EXPECT_EQ(bitmap.UnlockBits(&data), imaging::E_FAIL);
}

TEST(ImagingEncoders, OnlyJpegTakesTheQualityParameter) {
  std::vector<imaging::ImageCodecInfo> encoders;
  ASSERT_EQ(imaging::ImagingFactory().GetInstalledEncoders(&encoders), imaging::S_OK);
  ASSERT_EQ(encoders.size(), 3u);
  const std::int32_t quality = 40;
  // The parameter holds the address of quality, so that variable must live as long as the
  // parameter is used.
  const imaging::EncoderParameter parameter{imaging::kEncoderQuality, 1, imaging::kValueTypeLong, &quality};
  for (const imaging::ImageCodecInfo& info : encoders) {
    // The stream is declared before the encoder that writes to it, so it is destroyed after it.
    imaging::MemoryStream stream;
    std::unique_ptr<imaging::ImageEncoder> encoder;
    ASSERT_EQ(imaging::ImagingFactory().CreateImageEncoderToStream(info.clsid, stream, &encoder), imaging::S_OK);
    EXPECT_EQ(encoder->SetEncoderParameters({&parameter, 1}),
              info.mimeType == u"image/jpeg" ? imaging::S_OK : imaging::E_INVALIDARG);
  }
}

TEST(EngineImage, KeepsRgbaAndFlipsRows) {
  const std::uint8_t argbRows[] = {1, 2, 3, 4, /* second row: */ 5, 6, 7, 8};
  molvo::Image image;
  EXPECT_FALSE(image.LoadMemory(argbRows, 1, 2, 24));
  EXPECT_FALSE(image.LoadMemory(nullptr, 1, 2, 32));
  ASSERT_TRUE(image.LoadMemory(argbRows, 1, 2, 32));
  // Loading swaps blue and red and leaves alpha in place: 1, 2, 3, 4 becomes 3, 2, 1, 4.
  EXPECT_EQ(image.GetPixels(), (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
  image.FlipVertical();
  EXPECT_EQ(image.GetPixels(), (std::vector<std::uint8_t>{7, 6, 5, 8, 3, 2, 1, 4}));
}

// Blue of each stored pixel (rows bottom-up) of a 3 x 3 picture whose pixel
// at row r, column c has blue 3r + c, cropped and grown for a texture.
TEST(EngineImage, CropsInPictureRowsAndGrowsToPowerOfTwoSides) {
  std::vector<std::uint8_t> argb;
  for (std::uint8_t k = 0; k < 9; ++k) argb.insert(argb.end(), {k, 0, 0, 255});
  molvo::Image image;
  ASSERT_TRUE(image.LoadMemory(argb.data(), 3, 3, 32));
  // The stored blue rows are now 6 7 8, 3 4 5 and 0 1 2.
  image.FlipVertical();
  // The arguments are left, top, right and bottom, with the right and bottom edges outside the
  // crop. Here left equals right, so nothing would remain; the next call reaches column 4 of a
  // picture three wide.
  EXPECT_FALSE(image.Crop(1, 0, 1, 3));
  EXPECT_FALSE(image.Crop(0, 0, 4, 3));
  ASSERT_TRUE(image.Crop(1, 0, 3, 3));
  ASSERT_TRUE(image.ResizeForTexture());
  ASSERT_EQ(image.GetWidth(), 2u);
  ASSERT_EQ(image.GetHeight(), 4u);
  std::vector<std::uint8_t> blue;
  for (std::size_t i = 2; i < image.GetPixels().size(); i += 4) blue.push_back(image.GetPixels()[i]);
  // The crop leaves 7 8, 4 5 and 1 2. Growing from three rows to four puts a zero row first in
  // storage, which is the bottom of the picture.
  EXPECT_EQ(blue, (std::vector<std::uint8_t>{0, 0, 7, 8, 4, 5, 1, 2}));
  EXPECT_FALSE(molvo::Image().ResizeForTexture());
}

}  // namespace
