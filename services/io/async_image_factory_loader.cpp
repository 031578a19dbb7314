/*
 * Stores the settings of one scaled save on the UI thread, then loads, scales and encodes the
 * picture in Run on the task's thread. The fields pass between the two without a lock, because
 * they are written only while no thread runs.
 */
#include "services/io/async_image_factory_loader.h"

#include "foundation/imaging/imaging_image.h"

namespace Lumvik::IO {

std::u16string_view MimeTypeOf(EncoderType type) {
  switch (type) {
    case EncoderType_BMP: return u"image/bmp";
    case EncoderType_JPEG: return u"image/jpeg";
    case EncoderType_GIF: return u"image/gif";
    case EncoderType_TIFF: return u"image/tiff";
    case EncoderType_PNG: return u"image/png";
  }
  return {};
}

bool AsyncImageFactoryLoader::ResizeImage(const BString& source, const BString& destination, EncoderType encoder,
                                          std::int32_t width, std::int32_t height, bool keepAspect,
                                          bool allowEnlarging) {
  // Checked before the first write, since a running thread may be reading these fields.
  if (IsRunning() || source.length() == 0 || destination.length() == 0) return false;
  source_ = source;
  destination_ = destination;
  encoder_ = encoder;
  width_ = width;
  height_ = height;
  keepAspect_ = keepAspect;
  allowEnlarging_ = allowEnlarging;
  // The thread reads this copy, so SetQuality may change quality_ during a save.
  saveQuality_ = quality_;
  return Start();
}

calvane::SwigScriptObject AsyncImageFactoryLoader::GetScriptObject() {
  return calvane::ScriptCounted(calvane::ScriptType<AsyncImageFactoryLoader>::record, this, this);
}

bool AsyncImageFactoryLoader::Run() {
  // Sizes are checked here, before the unsigned casts below would turn -1 into 4294967295. A bad
  // size therefore still starts a run, which ends as OnComplete with false.
  if (IsCancelled() || width_ <= 0 || height_ <= 0) return false;
  ImagingImage image;
  if (imaging::Failed(image.Load(source_.view()))) return false;
  return imaging::Succeeded(image.SaveScaled(destination_.view(), MimeTypeOf(encoder_),
                                             static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_),
                                             keepAspect_, allowEnlarging_, saveQuality_));
}

}  // namespace Lumvik::IO
