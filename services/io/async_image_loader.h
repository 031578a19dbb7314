// Lumvik::IO::AsyncImageLoader: a picture file decoded for display off the
// UI thread, by the shared pool of image loader threads (image_loader_pool.h).
//
// BeginLoadFile queues one request; a loader has at most one live request
// (pending or being decoded) and refuses another meanwhile. A decoded picture
// is handed over on the UI thread: the image and TextureCoords change only
// there, just before OnComplete(script object, true). A load that fails fires
// nothing, and the loader may load again. The task thread of AsyncTask is
// never started (Run does nothing), so Cancel does nothing either.
//
// UI thread only (the pool keeps its own copy of each request's settings).
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/string/bstring.h"
#include "molvo_base/image.h"
#include "services/io/async_task.h"

namespace Lumvik::IO {

// The part of a texture that a picture covers, 16.16 fixed point.
struct TextureCoords {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0x10000;
  std::int32_t bottom = 0x10000;
  friend bool operator==(const TextureCoords&, const TextureCoords&) = default;
};

class AsyncImageLoader : public AsyncTask {
 public:
  AsyncImageLoader() = default;

  // False while a request is live, or for an empty path. With both flags the
  // picture is padded (resize), and scaled (rescale) only when padding fails.
  bool BeginLoadFile(const BString& path, bool rescale, bool resize);

  bool GetUseImagingFactory() const { return useImagingFactory_; }
  void SetUseImagingFactory(bool use) { useImagingFactory_ = use; }
  const TextureCoords& GetTextureCoords() const { return textureCoords_; }
  molvo::Image& GetImage() { return image_; }
  const BString& GetPath() const { return path_; }
  // The live or last request in the pool; 0 once a thread has finished with it.
  std::uint64_t GetRequestId() const { return requestId_.load(); }

  calvane::SwigScriptObject GetScriptObject() override;

 protected:
  bool Run() override { return true; }

 private:
  friend class ImageLoaderPool;

  // The pool's completion, on the UI thread.
  void TakePicture(molvo::Image&& image, const TextureCoords& coords);

  BString path_;
  bool rescale_ = false;
  bool resize_ = false;
  bool useImagingFactory_ = false;
  TextureCoords textureCoords_;
  molvo::Image image_;
  std::atomic<std::uint64_t> requestId_{0};  // cleared by the pool thread that took the request
};

}  // namespace Lumvik::IO

template <>
struct calvane::ScriptType<Lumvik::IO::AsyncImageLoader> : calvane::ScriptTypeSlot<Lumvik::IO::AsyncImageLoader> {};
