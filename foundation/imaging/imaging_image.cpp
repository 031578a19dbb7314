#include "foundation/imaging/imaging_image.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "foundation/imaging/encoding.h"
#include "platform/debug/debug_output.h"
#include "platform/device/device_path.h"

using imaging::HRESULT;

namespace {

// The platform's numbers for the rights a protected picture uses.
constexpr std::uint32_t kDisplayRight = 2;
constexpr std::uint32_t kRightsFlags = 1;
constexpr std::uint32_t kEngineImageSide = 512;

std::atomic<std::uint32_t> rightsDialogOwner{0};

// Reads the whole protected file; false for a size that cannot be read, a
// file too large to hold or an incomplete read.
bool ReadProtectedFile(imaging::drm::ProtectedFiles& files, imaging::drm::FileHandle file,
                       std::vector<std::uint8_t>& bytes) {
  std::uint64_t size = 0;
  if (!files.GetSize(file, &size) || size > imaging::kMaxEncodedBytes) return false;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::size_t read = 0;
  return files.Read(file, bytes.data(), bytes.size(), &read) && read == bytes.size();
}

}  // namespace

ImagingImage::~ImagingImage() {
  CloseProtectedFile();
  image_.reset();
}

void ImagingImage::CloseProtectedFile() {
  if (protectedFile_ == imaging::drm::kInvalidFile) return;
  imaging::drm::ProtectedFiles& files = imaging::drm::Current();
  files.CommitRights(protectedFile_, kDisplayRight, kRightsFlags);
  files.Close(protectedFile_);
  protectedFile_ = imaging::drm::kInvalidFile;
}

HRESULT ImagingImage::Load(std::u16string_view path) {
  image_.reset();
  const std::optional<std::filesystem::path> file = device::MapPath(path);
  if (!file) return imaging::E_INVALIDARG;
  const imaging::ImagingFactory factory;
  const HRESULT decoded = factory.CreateImageFromFile(*file, &image_);
  if (imaging::Succeeded(decoded)) return decoded;
  bool isProtected = false;
  if (imaging::Succeeded(imaging::drm::Current().IsProtected(*file, &isProtected)) && isProtected) {
    return LoadProtected(path);
  }
  return decoded;
}

HRESULT ImagingImage::GetImageInfo(imaging::ImageInfo* info) const {
  return image_ ? image_->GetImageInfo(info) : imaging::E_FAIL;
}

HRESULT ImagingImage::LoadProtected(std::u16string_view path) {
  image_.reset();
  const std::optional<std::filesystem::path> file = device::MapPath(path);
  if (!file) return imaging::E_INVALIDARG;
  const imaging::ImagingFactory factory;
  imaging::drm::ProtectedFiles& files = imaging::drm::Current();
  if (const HRESULT result = files.VerifyRights(*file, rightsDialogOwner, kDisplayRight, kRightsFlags);
      imaging::Failed(result)) {
    return result;
  }
  CloseProtectedFile();
  protectedFile_ = files.Open(*file, imaging::drm::kGenericRead, imaging::drm::kFileShareRead,
                              imaging::drm::kOpenExisting, imaging::drm::kFileAttributeNormal);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  if (protectedFile_ == imaging::drm::kInvalidFile || !ReadProtectedFile(files, protectedFile_, *bytes)) {
    return imaging::E_FAIL;
  }
  std::shared_ptr<imaging::Image> image;
  if (const HRESULT result = factory.CreateImageFromBuffer(std::move(bytes), &image); imaging::Failed(result)) {
    return result;
  }
  imaging::ImageInfo info;
  if (const HRESULT result = image->GetImageInfo(&info); imaging::Failed(result)) return result;
  image_ = std::move(image);
  return imaging::S_OK;
}

HRESULT ImagingImage::CreateScaledBitmap(std::uint32_t width, std::uint32_t height, bool fit, bool allowEnlarging,
                                         std::shared_ptr<imaging::BitmapImage>* bitmap,
                                         imaging::PixelFormat pixelFormat) {
  if (!image_) return imaging::E_FAIL;
  imaging::ImageInfo info;
  if (const HRESULT result = image_->GetImageInfo(&info); imaging::Failed(result)) return result;
  const std::optional<BitmapSize> size = ScaledBitmapSize(info.width, info.height, width, height, fit, allowEnlarging);
  if (!size) return imaging::E_FAIL;
  const imaging::ImagingFactory factory;
  return factory.CreateBitmapFromImage(*image_, size->width, size->height, pixelFormat,
                                       imaging::InterpolationHint::Bilinear, bitmap);
}

HRESULT ImagingImage::GetScaledBitmap(std::uint32_t width, std::uint32_t height, bool fit, bool allowEnlarging,
                                      std::shared_ptr<imaging::Image>* image) {
  std::shared_ptr<imaging::BitmapImage> bitmap;
  if (const HRESULT result = CreateScaledBitmap(width, height, fit, allowEnlarging, &bitmap); imaging::Failed(result)) {
    return result;
  }
  return bitmap->QueryImage(image);
}

HRESULT ImagingImage::CopyScaledToEngineImage(molvo::Image& engineImage, std::uint32_t width, std::uint32_t height,
                                              bool fit, bool allowEnlarging) {
  std::shared_ptr<imaging::BitmapImage> bitmap;
  if (const HRESULT result =
          CreateScaledBitmap(width, height, fit, allowEnlarging, &bitmap, imaging::PixelFormat::Format32bppARGB);
      imaging::Failed(result)) {
    return result;
  }
  std::shared_ptr<imaging::Image> image;
  if (const HRESULT result = bitmap->QueryImage(&image); imaging::Failed(result)) {
    debugout::Write(u"Failed to query for IID_IImage\n");
    return result;
  }
  imaging::ImageInfo info;
  if (const HRESULT result = image->GetImageInfo(&info); imaging::Failed(result)) return result;
  imaging::BitmapData data;
  if (const HRESULT result = bitmap->LockBits(nullptr, imaging::kLockRead, info.pixelFormat, &data);
      imaging::Failed(result)) {
    return result;
  }
  HRESULT result = imaging::E_FAIL;
  if (engineImage.LoadMemory(data.scan0, info.width, info.height, 32)) {
    engineImage.FlipVertical();
    result = imaging::S_OK;
  }
  bitmap->UnlockBits(&data);
  return result;
}

HRESULT ImagingImage::CopyToEngineImage(molvo::Image& engineImage) {
  return CopyScaledToEngineImage(engineImage, kEngineImageSide, kEngineImageSide, true, false);
}

HRESULT ImagingImage::CopyToEngineImageAt(molvo::Image& engineImage, std::uint32_t width, std::uint32_t height) {
  return CopyScaledToEngineImage(engineImage, width, height, false, true);
}

HRESULT ImagingImage::SaveScaled(std::u16string_view path, std::u16string_view mimeType, std::uint32_t width,
                                 std::uint32_t height, bool fit, bool allowEnlarging, std::int32_t quality) {
  std::shared_ptr<imaging::Image> image;
  if (const HRESULT result = GetScaledBitmap(width, height, fit, allowEnlarging, &image); imaging::Failed(result)) {
    return result;
  }
  return EncodeImageToFile(path, mimeType, image.get(), quality);
}

std::optional<BitmapSize> ScaledBitmapSize(std::uint32_t width, std::uint32_t height, std::uint32_t boxWidth,
                                           std::uint32_t boxHeight, bool fit, bool allowEnlarging) {
  if (width == 0 || height == 0 || boxWidth == 0 || boxHeight == 0) return std::nullopt;
  BitmapSize size{boxWidth, boxHeight};
  if (fit) {
    const double scaleX = static_cast<double>(boxWidth) / width;
    const double scaleY = static_cast<double>(boxHeight) / height;
    if (scaleX >= 1 && scaleY >= 1 && !allowEnlarging) {
      size = {width, height};
    } else if (scaleX < scaleY) {
      size = {boxWidth, static_cast<std::uint32_t>(height * scaleX)};
    } else {
      size = {static_cast<std::uint32_t>(width * scaleY), boxHeight};
    }
  } else if (!allowEnlarging) {
    size = {std::min(boxWidth, width), std::min(boxHeight, height)};
  }
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

void SetRightsDialogOwner(std::uint32_t window) { rightsDialogOwner = window; }
