/*
 * Queues a picture file with the shared loader pool and keeps the decoded image and its texture
 * coordinates when the pool hands them back.
 */
#include "services/io/async_image_loader.h"

#include <utility>

#include "services/io/image_loader_pool.h"

namespace Lumvik::IO {

bool AsyncImageLoader::BeginLoadFile(const BString& path, bool rescale, bool resize) {
  ImageLoaderPool& pool = ImageLoaderPool::Instance();
  const std::uint64_t previous = requestId_.load();
  if (previous != 0 && pool.IsLive(previous)) return false;
  if (path.length() == 0) return false;
  // Both refusals come earlier, so a refused call leaves the path and flags of the last accepted
  // request untouched.
  path_ = path;
  rescale_ = rescale && !resize;
  resize_ = resize;
  if (previous != 0) pool.Cancel(previous);
  pool.Enqueue(*this, {std::u16string(path_.view()), rescale_, resize_, useImagingFactory_});
  return true;
}

calvane::SwigScriptObject AsyncImageLoader::GetScriptObject() {
  return calvane::ScriptCounted(calvane::ScriptType<AsyncImageLoader>::record, this, this);
}

void AsyncImageLoader::TakePicture(molvo::Image&& image, const TextureCoords& coords) {
  image_ = std::move(image);
  textureCoords_ = coords;
}

}  // namespace Lumvik::IO
