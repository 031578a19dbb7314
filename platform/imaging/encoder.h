// Encoding pictures: the identifiers of encoders and their parameters, the
// byte stream an encoder may write to, and the encoder itself.
//
// An encoder writes one picture: pushed into its sink, the picture is
// encoded and written to the encoder's file or stream at once;
// TerminateEncoder closes a file and reports a failed write. Identifiers are
// this layer's own. One encoder is used by one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/imaging/codecs.h"
#include "platform/imaging/image.h"
#include "platform/imaging/result.h"
#include "platform/wintypes/guid.h"

namespace imaging {

using Guid = wintypes::GUID;

// The quality parameter of the JPEG encoder: one value of type kValueTypeLong
// (a 32-bit signed integer), 0 to 100.
inline constexpr Guid kEncoderQuality = {0x6c1e7a52, 0x3b0d, 0x4f61, {0x9a, 0x2e, 0x51, 0x07, 0xc4, 0x88, 0x3d, 0x20}};
inline constexpr std::uint32_t kValueTypeLong = 4;

struct EncoderParameter {
  Guid guid;
  std::uint32_t numberOfValues = 0;
  std::uint32_t type = 0;
  const void* value = nullptr;
};

struct ImageCodecInfo {
  Guid clsid;
  std::u16string codecName;
  std::u16string mimeType;
  std::u16string filenameExtension;
};

// Where an encoder to a stream writes (the platform's stream interface).
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual HRESULT Write(const void* data, std::size_t size) = 0;
  virtual HRESULT Commit(std::uint32_t flags) = 0;
};

// A stream into memory; Commit has nothing to do.
class MemoryStream final : public ByteStream {
 public:
  HRESULT Write(const void* data, std::size_t size) override;
  HRESULT Commit(std::uint32_t flags) override { return S_OK; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class ImageEncoder {
 public:
  // Where the encoded bytes go; Close reports whether they all arrived.
  class Destination {
   public:
    virtual ~Destination() = default;
    virtual HRESULT Write(std::span<const std::uint8_t> bytes) = 0;
    virtual HRESULT Close() = 0;
  };

  ImageEncoder(codecs::Container container, std::unique_ptr<Destination> destination);

  HRESULT SetEncoderParameters(std::span<const EncoderParameter> parameters);
  HRESULT GetEncodeSink(ImageSink** sink);
  HRESULT TerminateEncoder();

 private:
  class Sink final : public ImageSink {
   public:
    explicit Sink(ImageEncoder& encoder) : encoder_(encoder) {}
    HRESULT PushPixels(const Pixels& pixels) override;

   private:
    ImageEncoder& encoder_;
  };

  HRESULT SetParameter(const EncoderParameter& parameter);

  codecs::Container container_;
  std::unique_ptr<Destination> destination_;
  Sink sink_{*this};
  int quality_ = 75;
  bool written_ = false;
};

// The file destination: created (or emptied) when the encoder is made.
HRESULT OpenFileDestination(const std::filesystem::path& path, std::unique_ptr<ImageEncoder::Destination>* destination);
std::unique_ptr<ImageEncoder::Destination> MakeStreamDestination(ByteStream& stream);

}  // namespace imaging
