/*
 * Loads pictures on background threads and hands each result to the UI thread. Enqueue appends a
 * request under lock_; a thread in Serve takes the oldest one, decodes it with the lock released,
 * and Finish posts the completion that moves the image into the loader. A request sits in pending_
 * while it waits and in inFlight_ while it is decoded, and Cancel and IsLive search both by id.
 * The loader reference taken in Enqueue travels with the request and is given back on whichever
 * path ends it.
 */
#include "services/io/image_loader_pool.h"

#include <pthread.h>

#include <bit>
#include <utility>

#include "foundation/dispatch/dispatcher.h"
#include "foundation/fixed/fixed_point.h"
#include "foundation/imaging/imaging_image.h"
#include "molvo/texture.h"

namespace Lumvik::IO {

namespace {

// FloatToFixed takes the raw 32 bits of the float, so the value is bit-cast and not converted:
// 0.5f goes in as 0x3F000000.
std::int32_t ToFixed(float value) { return FloatToFixed(std::bit_cast<std::uint32_t>(value)); }

bool Decode(const ImageLoadSettings& settings, molvo::Image& image) {
  ImagingImage imaging;
  imaging::ImageInfo info;
  // A file that cannot be read counts as 0 x 0, which is below the large limit, so the engine's
  // decoder still gets its try unless useImagingFactory is set.
  if (imaging::Failed(imaging.Load(settings.path)) || imaging::Failed(imaging.GetImageInfo(&info))) info = {};
  if (ChoosePictureDecoder(info.width, info.height, settings.useImagingFactory) == PictureDecoder::Engine) {
    return molvo::LoadImageFile(BString(settings.path.c_str()), image);
  }
  return imaging::Succeeded(imaging.CopyToEngineImage(image));
}

// Pads the picture to a texture size and notes the part it covers; false when it cannot be padded.
bool PadForTexture(LoadedPicture& picture) {
  // Read before ResizeForTexture changes the size, since the covered part is old size over new:
  // 300 x 200 padded to 512 x 256 would give 300/512 = 0.586 and 200/256 = 0.781.
  const float width = static_cast<float>(picture.image.GetWidth());
  const float height = static_cast<float>(picture.image.GetHeight());
  if (!picture.image.ResizeForTexture()) return false;
  picture.textureCoords.right = ToFixed(width / static_cast<float>(picture.image.GetWidth()));
  picture.textureCoords.bottom = ToFixed(height / static_cast<float>(picture.image.GetHeight()));
  return true;
}

}  // namespace

PictureDecoder ChoosePictureDecoder(std::uint32_t width, std::uint32_t height, bool useImagingFactory) {
  // One long side is enough: 512 x 10 goes to the imaging factory, 511 x 511 to the engine.
  const bool large = width >= kLargePictureSide || height >= kLargePictureSide;
  return useImagingFactory || large ? PictureDecoder::ImagingFactory : PictureDecoder::Engine;
}

bool LoadPicture(const ImageLoadSettings& settings, LoadedPicture& picture) {
  if (!Decode(settings, picture.image)) return false;
  picture.textureCoords = TextureCoords{};
  const bool padded = settings.resize && PadForTexture(picture);
  // Rescaling is also the fallback when padding was asked for and failed; PadForTexture has then
  // left the default coordinates alone.
  if (settings.rescale || (settings.resize && !padded)) return picture.image.RescaleForTexture();
  return true;
}

// Never destroyed: a thread left running after Stop may still use it.
ImageLoaderPool& ImageLoaderPool::Instance() {
  static ImageLoaderPool& pool = *new ImageLoaderPool;
  return pool;
}

void ImageLoaderPool::Start() {
  std::lock_guard guard(lock_);
  if (!threads_.empty()) return;
  stopping_ = false;
  for (int i = 0; i < kThreads; ++i) {
    threads_.emplace_back([this] {
      pthread_setname_np(pthread_self(), kThreadName);
      ApplyThreadPriority(TaskPriority_AboveNormal);
      Serve();
    });
    // Start holds lock_ throughout and Serve needs it first, so no thread can count itself out
    // before it is counted here.
    ++runningThreads_;
  }
}

void ImageLoaderPool::Stop() {
  std::vector<std::thread> threads;
  std::list<Request> dropped;
  {
    std::unique_lock guard(lock_);
    stopping_ = true;
    wake_.notify_all();
    // The wait gives up lock_, which the threads need to see stopping_ and to count themselves
    // out.
    const bool ended = threadEnded_.wait_for(guard, kStopWait, [this] { return runningThreads_ == 0; });
    threads.swap(threads_);
    dropped.swap(pending_);
    for (std::thread& thread : threads) {
      // After a timeout all threads are detached, even those already done, because a join could
      // block on the one still decoding.
      if (!ended) thread.detach();
    }
  }
  for (std::thread& thread : threads) {
    if (thread.joinable()) thread.join();
  }
  for (const Request& request : dropped) IntrusiveReleaseNonNull(request.loader);
}

std::uint64_t ImageLoaderPool::Enqueue(AsyncImageLoader& loader, ImageLoadSettings settings) {
  IntrusiveAddRef(&loader);
  std::lock_guard guard(lock_);
  const std::uint64_t id = nextId_++;
  loader.requestId_.store(id);  // before any pool thread can take the request and clear it
  pending_.push_back({id, false, &loader, std::move(settings)});
  wake_.notify_one();
  return id;
}

void ImageLoaderPool::Cancel(std::uint64_t id) {
  if (id == 0) return;
  std::lock_guard guard(lock_);
  for (Request& request : pending_) {
    if (request.id == id) {
      // Only marked: Serve drops the request when it reaches the front and releases the loader
      // outside the lock.
      request.cancelled = true;
      return;
    }
  }
  if (auto entry = inFlight_.find(id); entry != inFlight_.end()) entry->second = true;
}

bool ImageLoaderPool::IsLive(std::uint64_t id) {
  if (id == 0) return false;
  std::lock_guard guard(lock_);
  for (const Request& request : pending_) {
    if (request.id == id) return !request.cancelled;
  }
  const auto entry = inFlight_.find(id);
  return entry != inFlight_.end() && !entry->second;
}

void ImageLoaderPool::Serve() {
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stopping_ || !pending_.empty(); });
    // Stopping wins over waiting requests; what is left in pending_ is released by Stop.
    if (stopping_) break;
    Request request = std::move(pending_.front());
    pending_.pop_front();
    if (request.cancelled) {
      guard.unlock();
      IntrusiveReleaseNonNull(request.loader);
      guard.lock();
      continue;
    }
    // Done in the same hold of lock_ as the pop, so Cancel and IsLive never find the request in
    // neither place.
    inFlight_[request.id] = false;
    guard.unlock();
    auto picture = std::make_shared<LoadedPicture>();
    const bool loaded = LoadPicture(request.settings, *picture);
    guard.lock();
    const auto entry = inFlight_.find(request.id);
    const bool cancelled = entry->second;
    inFlight_.erase(entry);
    std::uint64_t id = request.id;
    // Clears the id only if it still names this request: when 7 ends after the loader was queued
    // again as 8, the exchange fails and 8 stays.
    request.loader->requestId_.compare_exchange_strong(id, 0);
    guard.unlock();
    Finish(request, loaded && !cancelled ? std::move(picture) : nullptr);
    guard.lock();
  }
  --runningThreads_;
  threadEnded_.notify_all();
}

void ImageLoaderPool::Finish(const Request& request, std::shared_ptr<LoadedPicture> picture) {
  Dispatcher* dispatcher = Dispatcher::Find();
  if (!picture || !dispatcher) {
    IntrusiveReleaseNonNull(request.loader);
    return;
  }
  // The image is set before OnComplete so that handlers see it, and the release comes last because
  // it may delete the loader.
  dispatcher->Post([loader = request.loader, picture = std::move(picture)] {
    loader->TakePicture(std::move(picture->image), picture->textureCoords);
    loader->OnComplete.Invoke(loader, true);
    IntrusiveReleaseNonNull(loader);
  });
}

}  // namespace Lumvik::IO
