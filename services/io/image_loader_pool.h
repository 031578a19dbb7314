// Lumvik::IO::ImageLoaderPool: the process-wide pool of four threads that
// decode the pictures of AsyncImageLoader requests.
//
// Requests are served in arrival order; ids start at 1 and grow by one per
// request across all loaders. A request holds one reference to its loader
// until its completion has run on the UI thread (or until it is dropped:
// cancelled, failed, or left at Stop). Each thread decodes into a picture of
// its own; the loader's image is written only by the completion on the UI
// thread.
//
// Pictures of 512 pixels or more on a side (or any picture when the loader
// asks for the imaging factory) are decoded through the imaging factory to at
// most 512 x 512; smaller ones by the engine's decoder at their own size.
//
// Start makes the threads (the shell does so at start-up, never during static
// initialisation) and Stop ends them: it asks them to finish and waits up to
// five seconds; a thread still decoding after that is left to end on its own.
// Requests may be queued before Start and are served once it runs. Every
// member is thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "molvo_base/image.h"
#include "services/io/async_image_loader.h"

namespace Lumvik::IO {

// What one load asks for, copied from the loader when it is queued.
struct ImageLoadSettings {
  std::u16string path;
  bool rescale = false;
  bool resize = false;
  bool useImagingFactory = false;
};

struct LoadedPicture {
  molvo::Image image;
  TextureCoords textureCoords;
};

enum class PictureDecoder { Engine, ImagingFactory };

inline constexpr std::uint32_t kLargePictureSide = 512;

// The decoder for a picture of width x height (0 x 0 when its size is unknown).
PictureDecoder ChoosePictureDecoder(std::uint32_t width, std::uint32_t height, bool useImagingFactory);

// Decodes and fits one picture; false when any step fails. Any thread.
bool LoadPicture(const ImageLoadSettings& settings, LoadedPicture& picture);

class ImageLoaderPool {
 public:
  static constexpr int kThreads = 4;
  static constexpr std::chrono::milliseconds kStopWait{5000};
  // What the system shows for each pool thread.
  static constexpr const char* kThreadName = "lumvik-images";

  static ImageLoaderPool& Instance();

  void Start();
  void Stop();

  // Queues a load for `loader` (taking one reference), gives the loader its
  // request id before any pool thread can take it, and answers the id.
  std::uint64_t Enqueue(AsyncImageLoader& loader, ImageLoadSettings settings);
  // Marks the request cancelled wherever it is; its completion will not fire.
  void Cancel(std::uint64_t id);
  // Whether the request is pending or being decoded, and not cancelled.
  bool IsLive(std::uint64_t id);

 private:
  struct Request {
    std::uint64_t id;
    bool cancelled;
    AsyncImageLoader* loader;
    ImageLoadSettings settings;
  };

  ImageLoaderPool() = default;
  void Serve();
  void Finish(const Request& request, std::shared_ptr<LoadedPicture> picture);

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable threadEnded_;
  std::list<Request> pending_;
  std::map<std::uint64_t, bool> inFlight_;  // id -> cancelled
  std::uint64_t nextId_ = 1;
  bool stopping_ = false;
  int runningThreads_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace Lumvik::IO
