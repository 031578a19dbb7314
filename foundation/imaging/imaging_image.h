// ImagingImage: one picture decoded for one operation (the image loader
// pool, the image-factory loader, the contacts service), scaled into bitmaps,
// copied into engine images or saved scaled.
//
// A local object of one operation: made empty, loaded, used, destroyed; not
// shared between threads. Paths are device paths. Each call makes its own
// imaging factory and reports a COM result code; nothing is thrown. A file
// the ordinary decode refuses is tried as a protected (DRM) file when the
// platform says it is one; such a file stays open until the object goes,
// when its rights are committed and it is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "molvo_base/image.h"
#include "platform/imaging/factory.h"
#include "platform/imaging/image.h"
#include "platform/imaging/protected_files.h"
#include "platform/imaging/result.h"

class ImagingImage {
 public:
  ImagingImage() = default;
  ~ImagingImage();
  ImagingImage(const ImagingImage&) = delete;
  ImagingImage& operator=(const ImagingImage&) = delete;

  imaging::HRESULT Load(std::u16string_view path);
  imaging::HRESULT LoadProtected(std::u16string_view path);
  // The loaded picture's size and format; E_FAIL when nothing is loaded.
  imaging::HRESULT GetImageInfo(imaging::ImageInfo* info) const;

  // A bitmap of the picture at the size the fit and enlarge rules give (see
  // ScaledBitmapSize), in `pixelFormat` (DontCare: the picture's own).
  imaging::HRESULT CreateScaledBitmap(std::uint32_t width, std::uint32_t height, bool fit, bool allowEnlarging,
                                      std::shared_ptr<imaging::BitmapImage>* bitmap,
                                      imaging::PixelFormat pixelFormat = imaging::PixelFormat::DontCare);
  imaging::HRESULT GetScaledBitmap(std::uint32_t width, std::uint32_t height, bool fit, bool allowEnlarging,
                                   std::shared_ptr<imaging::Image>* image);
  // At most 512 x 512, aspect kept, never enlarged, 32 bits ARGB, rows
  // flipped to the engine's bottom-up order.
  imaging::HRESULT CopyToEngineImage(molvo::Image& engineImage);
  // The same, stretched to exactly width x height.
  imaging::HRESULT CopyToEngineImageAt(molvo::Image& engineImage, std::uint32_t width, std::uint32_t height);
  imaging::HRESULT SaveScaled(std::u16string_view path, std::u16string_view mimeType, std::uint32_t width,
                              std::uint32_t height, bool fit, bool allowEnlarging, std::int32_t quality);

 private:
  void CloseProtectedFile();
  imaging::HRESULT CopyScaledToEngineImage(molvo::Image& engineImage, std::uint32_t width, std::uint32_t height,
                                           bool fit, bool allowEnlarging);

  std::shared_ptr<imaging::Image> image_;
  imaging::drm::FileHandle protectedFile_ = imaging::drm::kInvalidFile;
};

struct BitmapSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const BitmapSize&, const BitmapSize&) = default;
};

// The size of a scaled bitmap of a width x height picture asked for the box
// boxWidth x boxHeight. With fit the aspect is kept and the result fits the
// box (the picture's own size when it fits already and enlarging is not
// allowed); without fit the box is taken as it is, cut to the picture's size
// when enlarging is not allowed. Nothing when any side is, or comes out, zero.
std::optional<BitmapSize> ScaledBitmapSize(std::uint32_t width, std::uint32_t height, std::uint32_t boxWidth,
                                           std::uint32_t boxHeight, bool fit, bool allowEnlarging);

// The window that owns the dialogs of the rights check of protected files:
// the shell's main window, set by the shell once it has one (0 until then).
void SetRightsDialogOwner(std::uint32_t window);
