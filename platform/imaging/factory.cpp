/*
 * Joins the codecs, the scaler and the encoders behind one stateless factory. Making an image
 * keeps the encoded bytes and parses only their header; the pixels are decoded later, when
 * CreateBitmapFromImage renders the image and scales the result. Encoders are found by clsid in a
 * fixed table and tied to a file or stream destination. The failure counters for tests are shared
 * by all factories in the process.
 */
#include "platform/imaging/factory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <new>

#include "platform/imaging/codecs.h"
#include "platform/posix/file_descriptor.h"
#include "platform/stand_in/stand_in.h"

namespace imaging {
namespace {

// A picture in encoded form: its header is read when it is made, its pixels
// on each Render.
class EncodedImage final : public Image {
 public:
  // The header must come from these same bytes, since GetImageInfo answers from it without
  // decoding.
  EncodedImage(std::shared_ptr<const std::vector<std::uint8_t>> bytes, codecs::Container container,
               const codecs::Header& header)
      : bytes_(std::move(bytes)), container_(container), header_(header) {}

  HRESULT GetImageInfo(ImageInfo* info) const override {
    if (!info) return E_POINTER;
    *info = {header_.format, header_.width, header_.height};
    return S_OK;
  }

  // The pixels are decoded into the caller's scratch and result points there, so result is valid
  // only as long as scratch is. It is set even when decoding fails, so the return code has to be
  // checked first. Nothing is cached: two calls decode twice.
  HRESULT Render(std::uint32_t minWidth, std::uint32_t minHeight, Pixels& scratch,
                 const Pixels*& result) const override {
    const HRESULT decoded = codecs::Decode(container_, *bytes_, minWidth, minHeight, scratch);
    result = &scratch;
    return decoded;
  }

 private:
  // Shared and const: a buffer's creator may hold the same bytes, and the picture keeps them alive
  // for later renders.
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  codecs::Container container_;
  codecs::Header header_;
};

struct EncoderEntry {
  Guid clsid;
  codecs::Container container;
  const char16_t* name;
  const char16_t* mimeType;
  const char16_t* extensions;
};

// GIF is absent because codecs::Encode cannot write it. A new entry needs a case there and a clsid
// of its own, as FindEncoder returns the first match.
constexpr std::array<EncoderEntry, 3> kEncoders = {{
    {{0x3f0a91c4, 0x52e1, 0x4d7b, {0x8b, 0x10, 0x6e, 0x2d, 0x94, 0x01, 0xa7, 0x31}},
     codecs::Container::Jpeg,
     u"JPEG encoder",
     u"image/jpeg",
     u"*.jpg;*.jpeg"},
    {{0x3f0a91c4, 0x52e1, 0x4d7b, {0x8b, 0x10, 0x6e, 0x2d, 0x94, 0x01, 0xa7, 0x32}},
     codecs::Container::Png,
     u"PNG encoder",
     u"image/png",
     u"*.png"},
    {{0x3f0a91c4, 0x52e1, 0x4d7b, {0x8b, 0x10, 0x6e, 0x2d, 0x94, 0x01, 0xa7, 0x33}},
     codecs::Container::Bmp,
     u"BMP encoder",
     u"image/bmp",
     u"*.bmp"},
}};

// The result points into the static table, so it stays valid and is not to be freed. Null means an
// unknown clsid, which the callers report as E_INVALIDARG.
const EncoderEntry* FindEncoder(const Guid& clsid) {
  for (const EncoderEntry& entry : kEncoders)
    if (entry.clsid == clsid) return &entry;
  return nullptr;
}

// Test face: the failures still to come of the next picture creations.
stand_in::FailureCountdown failingCreations;
// Atomic, so a test can set the code while other threads create pictures.
std::atomic<HRESULT> creationFailure{E_FAIL};
stand_in::FailureCountdown failingBitmaps;
std::atomic<HRESULT> bitmapFailure{E_FAIL};

HRESULT MakeEncodedImage(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::shared_ptr<Image>* image) {
  // Needed for buffers, which do not pass through ReadEncodedFile. The limit itself is allowed:
  // 256 << 20 is 268435456 bytes, and one byte more is refused.
  if (bytes->size() > kMaxEncodedBytes) return kImageTooLarge;
  const std::optional<codecs::Container> container = codecs::Recognise(*bytes);
  if (!container) return kUnknownImageFormat;
  codecs::Header header;
  // Damage in the header is found here, before an image exists; damage in the pixel data shows
  // only when the image is rendered.
  if (const HRESULT result = codecs::ReadHeader(*container, *bytes, header); Failed(result)) return result;
  *image = std::make_shared<EncodedImage>(std::move(bytes), *container, header);
  return S_OK;
}

}  // namespace

HRESULT ReadEncodedFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  // O_CLOEXEC keeps the descriptor out of programs that another thread may start meanwhile.
  const posix::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) return FromErrno(errno);
  struct stat status {};
  // Asks the open descriptor, not the path, so the file measured is the one read even if the path
  // is replaced in between.
  if (::fstat(file.Get(), &status) != 0) return FromErrno(errno);
  // Only a regular file's st_size tells how many bytes there are to read; a directory, for one, is
  // refused here.
  if (!S_ISREG(status.st_mode)) return E_ACCESSDENIED;
  // Checked before the resize, so an oversized file costs no memory. A file that grows after this
  // point is read only up to the size measured.
  if (static_cast<std::uint64_t>(status.st_size) > kMaxEncodedBytes) return kImageTooLarge;
  try {
    bytes.resize(static_cast<std::size_t>(status.st_size));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const ssize_t read = posix::ReadFull(file.Get(), bytes.data(), bytes.size());
  if (read < 0) return FromErrno(errno);
  bytes.resize(static_cast<std::size_t>(read));  // less when the file shrank while being read
  return S_OK;
}

HRESULT ImagingFactory::CreateImageFromFile(const std::filesystem::path& path, std::shared_ptr<Image>* image) const {
  if (!image) return E_POINTER;
  // Taken before the path is touched, so a test can use this failure without a real file.
  if (failingCreations.NextCallFails()) return creationFailure.load();
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  if (const HRESULT result = ReadEncodedFile(path, *bytes); Failed(result)) return result;
  return MakeEncodedImage(std::move(bytes), image);
}

HRESULT ImagingFactory::CreateImageFromBuffer(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                              std::shared_ptr<Image>* image) const {
  if (!image || !bytes) return E_POINTER;
  if (failingCreations.NextCallFails()) return creationFailure.load();
  return MakeEncodedImage(std::move(bytes), image);
}

HRESULT ImagingFactory::CreateBitmapFromImage(const Image& image, std::uint32_t width, std::uint32_t height,
                                              PixelFormat format, InterpolationHint hint,
                                              std::shared_ptr<BitmapImage>* bitmap) const {
  if (!bitmap) return E_POINTER;
  // Bilinear is the only scaling there is. DontCare is passed on to ScaleBilinear; any other
  // format must be one that Pixels can hold.
  if (hint != InterpolationHint::Bilinear || !(format == PixelFormat::DontCare || IsHeldFormat(format))) {
    return E_INVALIDARG;
  }
  // Here the size is the caller's wish, not file data, so the result is passed on without the
  // translation to kImageDamaged.
  if (const HRESULT result = CheckDimensions(width, height); Failed(result)) return result;
  // Comes after the argument checks, so a call with bad arguments does not use up a planned
  // failure.
  if (failingBitmaps.NextCallFails()) return bitmapFailure.load();
  Pixels decoded;
  const Pixels* source = nullptr;
  // For an encoded image, source points at decoded, which therefore has to live until scaling is
  // done. A 4000 x 3000 JPEG asked for at 200 x 150 may arrive reduced, but not below that size;
  // ScaleBilinear then makes it exact.
  if (const HRESULT result = image.Render(width, height, decoded, source); Failed(result)) return result;
  Pixels scaled;
  if (const HRESULT result = ScaleBilinear(*source, width, height, format, scaled); Failed(result)) return result;
  *bitmap = std::make_shared<BitmapImage>(std::move(scaled));
  return S_OK;
}

HRESULT ImagingFactory::GetInstalledEncoders(std::vector<ImageCodecInfo>* encoders) const {
  if (!encoders) return E_POINTER;
  // Whatever the caller's list held is replaced, not added to.
  encoders->clear();
  for (const EncoderEntry& entry : kEncoders) {
    encoders->push_back({entry.clsid, entry.name, entry.mimeType, entry.extensions});
  }
  return S_OK;
}

HRESULT ImagingFactory::CreateImageEncoderToFile(const Guid& clsid, const std::filesystem::path& path,
                                                 std::unique_ptr<ImageEncoder>* encoder) const {
  if (!encoder) return E_POINTER;
  // Looked up before the destination is opened: an unknown clsid must not create or empty the
  // file.
  const EncoderEntry* entry = FindEncoder(clsid);
  if (!entry) return E_INVALIDARG;
  std::unique_ptr<ImageEncoder::Destination> destination;
  if (const HRESULT result = OpenFileDestination(path, &destination); Failed(result)) return result;
  *encoder = std::make_unique<ImageEncoder>(entry->container, std::move(destination));
  return S_OK;
}

HRESULT ImagingFactory::CreateImageEncoderToStream(const Guid& clsid, ByteStream& stream,
                                                   std::unique_ptr<ImageEncoder>* encoder) const {
  if (!encoder) return E_POINTER;
  // Nothing reaches the stream yet; the first bytes are written when a picture is pushed.
  const EncoderEntry* entry = FindEncoder(clsid);
  if (!entry) return E_INVALIDARG;
  *encoder = std::make_unique<ImageEncoder>(entry->container, MakeStreamDestination(stream));
  return S_OK;
}

namespace testing {

void FailNextImageCreations(std::uint32_t count, HRESULT result) {
  // The code is stored before the countdown starts; the other way round, a creation on another
  // thread could fail with the previous code.
  creationFailure = result;
  failingCreations.FailNext(count);
}

// Counted apart from image creations, so a test can let the picture load and fail only its bitmap.
void FailNextBitmapCreations(std::uint32_t count, HRESULT result) {
  bitmapFailure = result;
  failingBitmaps.FailNext(count);
}

}  // namespace testing
}  // namespace imaging
