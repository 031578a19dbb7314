// The file formats under the imaging layer: recognising data, reading a
// picture's header, decoding it to pixels and encoding pixels.
//
// Every function treats its bytes as outside input: damaged, cut-off or
// oversized data gives a failure code (kImageDamaged, kImageTooLarge), never a
// crash or a half-made picture. Stateless and safe on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/imaging/pixels.h"
#include "platform/imaging/result.h"

namespace imaging::codecs {

enum class Container { Jpeg, Png, Gif, Bmp };

using Bytes = std::span<const std::uint8_t>;

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::Format24bppRGB;  // the picture's own
};

// The format the data starts as; nothing for data no decoder knows.
std::optional<Container> Recognise(Bytes data);

HRESULT ReadHeader(Container container, Bytes data, Header& header);

// Decodes in the picture's own format. A format that can decode at a reduced
// size (JPEG) picks the smallest one that is still at least minWidth x
// minHeight; zero asks for the full size.
HRESULT Decode(Container container, Bytes data, std::uint32_t minWidth, std::uint32_t minHeight, Pixels& pixels);

// Encodes JPEG, PNG or BMP; `quality` (0..100) is used by JPEG only.
HRESULT Encode(Container container, const Pixels& pixels, int quality, std::vector<std::uint8_t>& encoded);

// Encodes `pixels` as PNG into the file at the Linux path `path`, replacing
// it; false when the picture cannot be encoded or the file written.
bool WritePngFile(const Pixels& pixels, const std::filesystem::path& path);

// The size checks of pictures read from outside data: a side of zero is
// damaged data, a side or area beyond the caps is kImageTooLarge.
HRESULT CheckDecodedDimensions(std::uint64_t width, std::uint64_t height);
HRESULT AllocateDecoded(std::uint32_t width, std::uint32_t height, PixelFormat format, Pixels& pixels);

// One file per format.
namespace jpeg {
HRESULT ReadHeader(Bytes data, Header& header);
HRESULT Decode(Bytes data, std::uint32_t minWidth, std::uint32_t minHeight, Pixels& pixels);
HRESULT Encode(const Pixels& pixels, int quality, std::vector<std::uint8_t>& encoded);
}  // namespace jpeg
namespace png {
HRESULT ReadHeader(Bytes data, Header& header);
HRESULT Decode(Bytes data, Pixels& pixels);
HRESULT Encode(const Pixels& pixels, std::vector<std::uint8_t>& encoded);
}  // namespace png
namespace gif {
HRESULT ReadHeader(Bytes data, Header& header);
HRESULT Decode(Bytes data, Pixels& pixels);
}  // namespace gif
namespace bmp {
HRESULT ReadHeader(Bytes data, Header& header);
HRESULT Decode(Bytes data, Pixels& pixels);
HRESULT Encode(const Pixels& pixels, std::vector<std::uint8_t>& encoded);
}  // namespace bmp

}  // namespace imaging::codecs
