/*
 * Encodes an image to a file or a stream with the installed encoder that matches a MIME type. Both
 * routes look up the encoder's class id, create the encoder and let SetEncoderQuality push the
 * image through it. The file route writes to a temporary neighbour and renames it over the target
 * only after everything succeeded, so a failed encode leaves an existing target as it was. Errors
 * travel back as HRESULTs, and the first one ends the work.
 */
#include "foundation/imaging/encoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/device/device_path.h"
#include "platform/imaging/factory.h"

using imaging::HRESULT;

namespace {

constexpr std::u16string_view kJpegMimeType = u"image/jpeg";
constexpr std::int32_t kStreamQuality = 50;
constexpr int kTemporaryNameTries = 100;

// A new, empty file beside `target` that is removed again unless Keep is called.
class TemporaryFile {
 public:
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // The process id and a counter shared by all instances make the name, such as photo.jpg.~4321-0
  // for photo.jpg. Staying in the target's directory lets the later rename work within one file
  // system.
  HRESULT Create(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
      std::filesystem::path candidate = target;
      candidate += ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
      // O_EXCL makes the open fail if the name exists, so no other file is ever taken over; only
      // that failure leads to another try.
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        // Set only once the file is ours, so the destructor cannot unlink a file that was already
        // there.
        path_ = std::move(candidate);
        return imaging::S_OK;
      }
      if (errno != EEXIST) return imaging::FromErrno(errno);
    }
    return imaging::E_FAIL;
  }

  // Renames the file to `target`; it is then no longer removed.
  HRESULT MoveTo(const std::filesystem::path& target) {
    // On POSIX this replaces an existing target in one step. On failure the path is kept, so the
    // destructor still removes the temporary file.
    if (std::rename(path_.c_str(), target.c_str()) != 0) return imaging::FromErrno(errno);
    path_.clear();
    return imaging::S_OK;
  }

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

HRESULT GetEncoderClsid(std::u16string_view mimeType, imaging::Guid* clsid) {
  if (!clsid) return imaging::E_POINTER;
  const imaging::ImagingFactory factory;
  std::vector<imaging::ImageCodecInfo> encoders;
  if (const HRESULT result = factory.GetInstalledEncoders(&encoders); imaging::Failed(result)) return result;
  // The first match wins; without one, clsid is left untouched and the result is E_FAIL.
  for (const imaging::ImageCodecInfo& encoder : encoders) {
    if (encoder.mimeType == mimeType) {
      *clsid = encoder.clsid;
      return imaging::S_OK;
    }
  }
  return imaging::E_FAIL;
}

HRESULT EncodeImageToFile(std::u16string_view path, std::u16string_view mimeType, const imaging::Image* image,
                          std::int32_t quality) {
  if (!image) return imaging::E_FAIL;
  imaging::Guid clsid;
  if (const HRESULT result = GetEncoderClsid(mimeType, &clsid); imaging::Failed(result)) return result;
  const std::optional<std::filesystem::path> target = device::MapPath(path);
  if (!target) return imaging::E_INVALIDARG;

  // Declared before the encoder so that it is destroyed after it: on an early return the encoder
  // goes first, then the file is unlinked.
  TemporaryFile temporary;
  if (const HRESULT result = temporary.Create(*target); imaging::Failed(result)) return result;
  const imaging::ImagingFactory factory;
  std::unique_ptr<imaging::ImageEncoder> encoder;
  if (const HRESULT result = factory.CreateImageEncoderToFile(clsid, temporary.Path(), &encoder);
      imaging::Failed(result)) {
    return result;
  }
  const HRESULT encoded = SetEncoderQuality(*encoder, *image, mimeType, quality);
  // The encoder is terminated even if encoding failed, and before the rename; the encoding error
  // takes precedence when both fail.
  const HRESULT closed = encoder->TerminateEncoder();
  if (imaging::Failed(encoded)) return encoded;
  if (imaging::Failed(closed)) return closed;
  return temporary.MoveTo(*target);
}

HRESULT EncodeImageToStream(imaging::ByteStream* stream, std::u16string_view mimeType, const imaging::Image* image) {
  if (!stream || !image) return imaging::E_FAIL;
  imaging::Guid clsid;
  if (const HRESULT result = GetEncoderClsid(mimeType, &clsid); imaging::Failed(result)) return result;
  const imaging::ImagingFactory factory;
  std::unique_ptr<imaging::ImageEncoder> encoder;
  if (const HRESULT result = factory.CreateImageEncoderToStream(clsid, *stream, &encoder); imaging::Failed(result)) {
    return result;
  }
  const HRESULT encoded = SetEncoderQuality(*encoder, *image, mimeType, kStreamQuality);
  if (imaging::Failed(encoded)) return encoded;
  // Reached only after a successful encode, and its result becomes the caller's.
  return stream->Commit(0);
}

// Despite the name, this also does the encoding, by pushing the image into the encoder's sink.
// Quality matters for JPEG only and is ignored for other types.
HRESULT SetEncoderQuality(imaging::ImageEncoder& encoder, const imaging::Image& image, std::u16string_view mimeType,
                          std::int32_t quality) {
  if (mimeType == kJpegMimeType) {
    // The parameter points at the local quality argument, which stays alive throughout the call
    // below.
    const imaging::EncoderParameter parameter{imaging::kEncoderQuality, 1, imaging::kValueTypeLong, &quality};
    if (const HRESULT result = encoder.SetEncoderParameters({&parameter, 1}); imaging::Failed(result)) return result;
  }
  imaging::ImageSink* sink = nullptr;
  if (const HRESULT result = encoder.GetEncodeSink(&sink); imaging::Failed(result)) return result;
  return image.PushIntoSink(*sink);
}
