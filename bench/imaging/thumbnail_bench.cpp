// Making a thumbnail of a 5-megapixel camera JPEG: the imaging factory's
// bitmap creation, which decodes at libjpeg-turbo's reduced scale, against a
// full-size decode followed by the same bilinear scaling (the baseline).
#include <memory>
#include <random>
#include <vector>

#include "bench/common/ratio_reporter.h"

#include "platform/imaging/codecs.h"
#include "platform/imaging/factory.h"

namespace {

// Times two ways of getting a thumbnail from one JPEG that is built on first use and then shared.
// The factory route creates its image object once, before the loop, and each round asks it for a
// bitmap of the wanted size. The baseline decodes to a pixel buffer each round and scales that
// buffer down in a second step. Each benchmark takes the width as its argument, and main pairs the
// runs of equal width by name.
constexpr std::uint32_t kCameraWidth = 2592;
constexpr std::uint32_t kCameraHeight = 1944;

// A gradient with some noise, so the JPEG carries detail like a photograph.
const std::shared_ptr<const std::vector<std::uint8_t>>& CameraJpeg() {
  static const std::shared_ptr<const std::vector<std::uint8_t>> bytes = [] {
    imaging::Pixels pixels;
    imaging::Allocate(kCameraWidth, kCameraHeight, imaging::PixelFormat::Format24bppRGB, pixels);
    // The fixed seed gives the same noise, and so the same JPEG, in each run of the program.
    std::minstd_rand noise(7);
    for (std::uint32_t y = 0; y < kCameraHeight; ++y) {
      for (std::uint32_t x = 0; x < kCameraWidth; ++x) {
        std::uint8_t* pixel = pixels.Row(y) + x * 3;
        // The largest sum still fits a byte: (2591 + 1943) / 20 is 226, and the noise adds at most
        // 23, which makes 249.
        pixel[0] = static_cast<std::uint8_t>((x + y) / 20 + noise() % 24);
        pixel[1] = static_cast<std::uint8_t>(y * 255 / kCameraHeight);
        pixel[2] = static_cast<std::uint8_t>(x * 255 / kCameraWidth);
      }
    }
    auto encoded = std::make_shared<std::vector<std::uint8_t>>();
    imaging::codecs::Encode(imaging::codecs::Container::Jpeg, pixels, 85, *encoded);
    return encoded;
  }();
  return bytes;
}

void Thumbnail_ScaledDecode(benchmark::State& run) {
  const auto width = static_cast<std::uint32_t>(run.range(0));
  const imaging::ImagingFactory factory;
  std::shared_ptr<imaging::Image> image;
  factory.CreateImageFromBuffer(CameraJpeg(), &image);
  for (auto _ : run) {
    std::shared_ptr<imaging::BitmapImage> bitmap;
    // The height follows from the width at 4:3, the camera picture's own shape: 512 gives 384 and
    // 128 gives 96.
    if (imaging::Failed(factory.CreateBitmapFromImage(*image, width, width * 3 / 4,
                                                      imaging::PixelFormat::Format32bppARGB,
                                                      imaging::InterpolationHint::Bilinear, &bitmap))) {
      run.SkipWithError("scaled decode failed");
    }
    benchmark::DoNotOptimize(bitmap);
  }
}

void Thumbnail_FullDecode(benchmark::State& run) {
  const auto width = static_cast<std::uint32_t>(run.range(0));
  for (auto _ : run) {
    imaging::Pixels decoded;
    imaging::Pixels scaled;
    // The order matters, since scaling reads what the decode wrote; a failed decode short-circuits
    // the test and the scaling is not tried.
    if (imaging::Failed(imaging::codecs::jpeg::Decode(*CameraJpeg(), 0, 0, decoded)) ||
        imaging::Failed(
            imaging::ScaleBilinear(decoded, width, width * 3 / 4, imaging::PixelFormat::Format32bppARGB, scaled))) {
      run.SkipWithError("full decode failed");
    }
    benchmark::DoNotOptimize(scaled);
  }
}

// The argument arrives as range(0) and also becomes the name suffix, such as "/512", that main
// looks up, so a changed width must be changed there too.
BENCHMARK(Thumbnail_ScaledDecode)->Arg(512)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(Thumbnail_FullDecode)->Arg(512)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"512x384 thumbnail: scaled decode / full decode + scale", "Thumbnail_ScaledDecode/512",
                                "Thumbnail_FullDecode/512"},
                               {"128x96 thumbnail: scaled decode / full decode + scale", "Thumbnail_ScaledDecode/128",
                                "Thumbnail_FullDecode/128"}});
}
