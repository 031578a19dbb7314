// Writes the demo device's camera album: a few small pictures and a short
// video under \DCIM, and the media list that names them.
//   lumvik-make-album-demo <device root>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/imaging/codecs.h"
#include "programs/album_demo_maker/test_video.h"

namespace {

// The colour is given as red, green, blue; WritePicture reorders it for the pixel layout.
struct Picture {
  const char* name;
  std::uint32_t width, height;
  std::uint8_t r, g, b;
};

// A picture of one colour with a lighter diagonal band, so each thumbnail shows a shape.
bool WritePicture(const std::filesystem::path& file, const Picture& picture) {
  imaging::Pixels pixels;
  if (imaging::Failed(imaging::Allocate(picture.width, picture.height, imaging::PixelFormat::Format24bppRGB, pixels))) {
    return false;
  }
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      // Pixels with the same x + y share a colour, so the band slants: sums 0 to 39 are white, 40
      // to 159 take the colour, and 160 starts the next band.
      const bool band = (x + y) % 160 < 40;
      std::uint8_t* pixel = pixels.Row(y) + x * 3;
      // Format24bppRGB keeps its three bytes as blue, green, red, hence b first.
      pixel[0] = band ? 255 : picture.b;
      pixel[1] = band ? 255 : picture.g;
      pixel[2] = band ? 255 : picture.r;
    }
  }
  std::vector<std::uint8_t> jpeg;
  if (imaging::Failed(imaging::codecs::Encode(imaging::codecs::Container::Jpeg, pixels, 60, jpeg))) return false;
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <device root>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "DCIM");
  const Picture pictures[] = {{"harbour.jpg", 320, 240, 41, 128, 185},
                              {"forest.jpg", 240, 320, 39, 174, 96},
                              {"sunset.jpg", 480, 160, 230, 126, 34}};
  // The byte order mark leads the list; the loop at the end writes each unit low byte first, so
  // the file opens with FF FE and reads as UTF-16LE.
  std::u16string list = u"\xFEFF";
  int number = 1;
  for (const Picture& picture : pictures) {
    if (!WritePicture(root / "DCIM" / picture.name, picture)) return 1;
    // The first line becomes \DCIM\harbour.jpg:1:0:photo. Names are widened char by char, which
    // holds for ASCII only, and the number is a single digit, so it runs out after 9.
    list += u"\\DCIM\\" + std::u16string(picture.name, picture.name + std::char_traits<char>::length(picture.name)) +
            u":" + static_cast<char16_t>(u'0' + number++) + u":0:photo\r\n";
  }
  if (!WriteTestVideo(root / "DCIM" / "clip.mp4", 64, 48, 10, 142, 68, 173)) return 1;
  // The 4 follows the pictures' 1 to 3 by hand; another picture in the array means changing it
  // too.
  list += u"\\DCIM\\clip.mp4:4:0:video\r\n";
  const auto folder = root / "Application Data" / "Qor" / "Qor ALBUM";
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / "PT_MediaList.db", std::ios::binary);
  for (char16_t unit : list) out << static_cast<char>(unit & 0xFF) << static_cast<char>(unit >> 8);
  return 0;
}
