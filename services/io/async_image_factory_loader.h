// Lumvik::IO::AsyncImageFactoryLoader: re-encodes a picture file, scaled, to
// another file on a thread of its own (AsyncTask), and reports the outcome as
// OnComplete(script object, saved).
//
// The encoder is chosen by EncoderType through its MIME type; one without an
// installed encoder (GIF, TIFF) fails the save. UI thread only, like AsyncTask.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/string/bstring.h"
#include "services/io/async_task.h"

namespace Lumvik::IO {

enum EncoderType : std::int32_t {
  EncoderType_BMP = 0,
  EncoderType_JPEG = 1,
  EncoderType_GIF = 2,
  EncoderType_TIFF = 3,
  EncoderType_PNG = 4,
};

// "image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"; empty for any other number.
std::u16string_view MimeTypeOf(EncoderType type);

class AsyncImageFactoryLoader : public AsyncTask {
 public:
  AsyncImageFactoryLoader() = default;

  // Starts the save; false while one runs or when either path is empty.
  bool ResizeImage(const BString& source, const BString& destination, EncoderType encoder, std::int32_t width,
                   std::int32_t height, bool keepAspect, bool allowEnlarging);

  // The quality of the next save; a save takes the value it had when it started.
  std::int32_t GetQuality() const { return quality_; }
  void SetQuality(std::int32_t quality) { quality_ = quality; }

  calvane::SwigScriptObject GetScriptObject() override;

 protected:
  bool Run() override;

 private:
  // Written only while no thread runs; read by the thread.
  BString source_;
  BString destination_;
  EncoderType encoder_ = EncoderType_JPEG;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool keepAspect_ = true;
  bool allowEnlarging_ = false;
  std::int32_t saveQuality_ = 100;

  // UI thread only.
  std::int32_t quality_ = 100;
};

}  // namespace Lumvik::IO

template <>
struct calvane::ScriptType<Lumvik::IO::AsyncImageFactoryLoader>
    : calvane::ScriptTypeSlot<Lumvik::IO::AsyncImageFactoryLoader> {};
