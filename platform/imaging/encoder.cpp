/*
 * Takes one picture from an encoder's sink through the codec to a destination, which is either a
 * stdio file or a caller's ByteStream. Parameters have to be set before the picture is pushed,
 * because PushPixels encodes with the quality held at that moment. TerminateEncoder comes last and
 * closes the destination, which is where errors of buffered file writes show up.
 */
#include "platform/imaging/encoder.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

namespace imaging {
namespace {

class FileDestination final : public ImageEncoder::Destination {
 public:
  explicit FileDestination(std::FILE* file) : file_(file) {}
  ~FileDestination() override {
    // Close leaves file_ null, so this runs only for an encoder dropped without TerminateEncoder,
    // and a failure here goes unreported.
    if (file_) std::fclose(file_);
  }

  HRESULT Write(std::span<const std::uint8_t> bytes) override {
    if (!file_) return E_FAIL;
    // Cleared so that a value left by an earlier call is not reported as the cause; if it is still
    // zero after a short write, kWriteFault is returned.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return S_OK;
    return errno ? FromErrno(errno) : kWriteFault;
  }

  HRESULT Close() override {
    if (!file_) return S_OK;
    // Giving up the pointer first keeps a second Close or the destructor from closing the file
    // twice. Only the first Close can report a failure.
    std::FILE* file = std::exchange(file_, nullptr);
    errno = 0;
    // fwrite may only have filled the buffer, so a full disk can first show here; ferror also
    // brings up an earlier failed write.
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (flushed && closed) return S_OK;
    return error ? FromErrno(error) : kWriteFault;
  }

 private:
  std::FILE* file_;
};

class StreamDestination final : public ImageEncoder::Destination {
 public:
  explicit StreamDestination(ByteStream& stream) : stream_(stream) {}
  HRESULT Write(std::span<const std::uint8_t> bytes) override { return stream_.Write(bytes.data(), bytes.size()); }
  // The stream stays the caller's: it is neither committed nor closed here.
  HRESULT Close() override { return S_OK; }

 private:
  ByteStream& stream_;
};

}  // namespace

HRESULT MemoryStream::Write(const void* data, std::size_t size) {
  // Null with size zero is accepted and appends nothing.
  if (!data && size) return E_POINTER;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  try {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

ImageEncoder::ImageEncoder(codecs::Container container, std::unique_ptr<Destination> destination)
    : container_(container), destination_(std::move(destination)) {}

HRESULT ImageEncoder::SetEncoderParameters(std::span<const EncoderParameter> parameters) {
  for (const EncoderParameter& parameter : parameters) {
    // Stops at the first refused parameter; those before it stay in effect.
    if (const HRESULT result = SetParameter(parameter); Failed(result)) return result;
  }
  return S_OK;
}

// Only the JPEG encoder has a parameter: its quality.
HRESULT ImageEncoder::SetParameter(const EncoderParameter& parameter) {
  if (container_ != codecs::Container::Jpeg || parameter.guid != kEncoderQuality) return E_INVALIDARG;
  if (parameter.type != kValueTypeLong || parameter.numberOfValues != 1 || !parameter.value) return E_INVALIDARG;
  // The pointer is untyped, so type and count must have been checked before it is read as one
  // 32-bit integer.
  const std::int32_t quality = *static_cast<const std::int32_t*>(parameter.value);
  if (quality < 0 || quality > 100) return E_INVALIDARG;
  quality_ = static_cast<int>(quality);
  return S_OK;
}

// The sink is a member of the encoder and must not be used after the encoder is gone.
HRESULT ImageEncoder::GetEncodeSink(ImageSink** sink) {
  if (!sink) return E_POINTER;
  *sink = &sink_;
  return S_OK;
}

HRESULT ImageEncoder::TerminateEncoder() { return destination_->Close(); }

HRESULT ImageEncoder::Sink::PushPixels(const Pixels& pixels) {
  if (encoder_.written_) return E_FAIL;  // one picture per encoder
  std::vector<std::uint8_t> encoded;
  if (const HRESULT result = codecs::Encode(encoder_.container_, pixels, encoder_.quality_, encoded); Failed(result)) {
    return result;
  }
  // Set between encoding and writing: after a failed encode another picture may be pushed, but
  // after a failed write none may, as part of the bytes could already be out.
  encoder_.written_ = true;
  return encoder_.destination_->Write(encoded);
}

HRESULT OpenFileDestination(const std::filesystem::path& path,
                            std::unique_ptr<ImageEncoder::Destination>* destination) {
  if (!destination) return E_POINTER;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return FromErrno(errno);
  *destination = std::make_unique<FileDestination>(file);
  return S_OK;
}

std::unique_ptr<ImageEncoder::Destination> MakeStreamDestination(ByteStream& stream) {
  return std::make_unique<StreamDestination>(stream);
}

}  // namespace imaging
