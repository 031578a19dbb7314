/*
 * Tells picture formats apart by their leading bytes and passes each operation on to the namespace
 * of the matching format. Callers run Recognise on the data first and give its Container, with the
 * same data, to ReadHeader or Decode. The size checks for decoded pictures are kept here for the
 * format decoders to call, and WritePngFile goes through the same Encode as other callers. No
 * state is kept between calls.
 */
#include "platform/imaging/codecs.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace imaging::codecs {
namespace {

// The size test has to come first: std::equal would otherwise read past the end of data shorter
// than the signature.
bool StartsWith(Bytes data, std::span<const std::uint8_t> signature) {
  return data.size() >= signature.size() && std::equal(signature.begin(), signature.end(), data.begin());
}

constexpr std::array<std::uint8_t, 3> kJpegSignature = {0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Four bytes are enough for both GIF87a and GIF89a.
constexpr std::array<std::uint8_t, 4> kGifSignature = {'G', 'I', 'F', '8'};
constexpr std::array<std::uint8_t, 2> kBmpSignature = {'B', 'M'};

}  // namespace

std::optional<Container> Recognise(Bytes data) {
  if (StartsWith(data, kJpegSignature)) return Container::Jpeg;
  if (StartsWith(data, kPngSignature)) return Container::Png;
  if (StartsWith(data, kGifSignature)) return Container::Gif;
  if (StartsWith(data, kBmpSignature)) return Container::Bmp;
  return std::nullopt;
}

HRESULT CheckDecodedDimensions(std::uint64_t width, std::uint64_t height) {
  const HRESULT result = CheckDimensions(width, height);
  // A size the caller chose may be a bad argument, but one read from a file means bad data, so
  // only this code is translated.
  return result == E_INVALIDARG ? kImageDamaged : result;
}

HRESULT AllocateDecoded(std::uint32_t width, std::uint32_t height, PixelFormat format, Pixels& pixels) {
  if (const HRESULT result = CheckDecodedDimensions(width, height); Failed(result)) return result;
  return Allocate(width, height, format, pixels);
}

HRESULT ReadHeader(Container container, Bytes data, Header& header) {
  switch (container) {
    case Container::Jpeg: return jpeg::ReadHeader(data, header);
    case Container::Png: return png::ReadHeader(data, header);
    case Container::Gif: return gif::ReadHeader(data, header);
    case Container::Bmp: return bmp::ReadHeader(data, header);
  }
  // Reached only by a value outside the enumeration. Without a default label, compilers can warn
  // when a new Container has no case.
  return E_INVALIDARG;
}

HRESULT Decode(Container container, Bytes data, std::uint32_t minWidth, std::uint32_t minHeight, Pixels& pixels) {
  switch (container) {
    // Only JPEG gets the minimum size. A PNG 4000 pixels wide comes back 4000 wide even when 100
    // was asked for.
    case Container::Jpeg: return jpeg::Decode(data, minWidth, minHeight, pixels);
    case Container::Png: return png::Decode(data, pixels);
    case Container::Gif: return gif::Decode(data, pixels);
    case Container::Bmp: return bmp::Decode(data, pixels);
  }
  return E_INVALIDARG;
}

HRESULT Encode(Container container, const Pixels& pixels, int quality, std::vector<std::uint8_t>& encoded) {
  switch (container) {
    case Container::Jpeg: return jpeg::Encode(pixels, quality, encoded);
    case Container::Png: return png::Encode(pixels, encoded);
    case Container::Bmp: return bmp::Encode(pixels, encoded);
    case Container::Gif: break;
  }
  return E_NOTIMPL;
}

bool WritePngFile(const Pixels& pixels, const std::filesystem::path& path) {
  std::vector<std::uint8_t> encoded;
  // Encoding ends before the file is opened, so a picture that cannot be encoded leaves an
  // existing file untouched.
  if (Failed(Encode(Container::Png, pixels, 0, encoded))) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
  return static_cast<bool>(file);
}

}  // namespace imaging::codecs
