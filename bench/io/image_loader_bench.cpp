// Decoding 200 thumbnails for a launcher page: through the image loader pool
// (four threads, completions run on this thread as the UI thread would)
// against the same decodes one after another on one thread (the baseline).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"

#include "foundation/dispatch/dispatcher.h"
#include "foundation/script/intrusive.h"
#include "platform/device/device_path.h"
#include "platform/imaging/codecs.h"
#include "services/io/async_image_loader.h"
#include "services/io/image_loader_pool.h"

namespace {

using namespace Lumvik::IO;

// Compares loading a set of JPEG files through a pool of worker threads with loading them in a
// plain loop. The files are written once into a temporary device root, before either timed loop
// starts, and are removed when the program ends. In the pool run each loader is started and this
// thread then pumps its dispatcher until the completion count reaches the number of files. The
// dispatcher must be registered before loading begins and stays so until the pool has stopped and
// the loaders are released.
constexpr int kThumbnails = 200;
constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;

// A device root holding kThumbnails JPEG files with some detail, like photographs.
class Thumbnails {
 public:
  // The process id in the folder name keeps two runs at the same time out of each other's files.
  Thumbnails() : root_(std::filesystem::temp_directory_path() / ("lumvik-thumbnails-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(root_ / "thumbs");
    std::minstd_rand noise(11);
    for (int n = 0; n < kThumbnails; ++n) {
      imaging::Pixels pixels;
      imaging::Allocate(kWidth, kHeight, imaging::PixelFormat::Format24bppRGB, pixels);
      for (std::uint32_t y = 0; y < kHeight; ++y) {
        // Here x counts bytes, three to a pixel. The sum is cut to its low byte, so the gradient
        // wraps: x = 300, y = 2, n = 5 without noise gives 310, stored as 54. The factor n makes
        // the pictures differ from file to file.
        for (std::uint32_t x = 0; x < kWidth * 3; ++x)
          pixels.Row(y)[x] = static_cast<std::uint8_t>(x + y * n + noise() % 32);
      }
      std::vector<std::uint8_t> bytes;
      imaging::codecs::Encode(imaging::codecs::Container::Jpeg, pixels, 85, bytes);
      const std::string name = "t" + std::to_string(n) + ".jpg";
      // The temporary stream closes at the end of this statement, so the file is complete on disk
      // before anything loads it.
      std::ofstream(root_ / "thumbs" / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // The paths are written as device paths below the root, such as \thumbs\t0.jpg. Copying char
      // by char into UTF-16 is enough because the names are plain ASCII.
      paths_.push_back(u"\\thumbs\\" + std::u16string(name.begin(), name.end()));
    }
    device::SetRoot(root_);
  }
  ~Thumbnails() {
    // The root is reset first, so the device paths no longer point into the folder when it is
    // deleted.
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }
  const std::vector<std::u16string>& Paths() const { return paths_; }

 private:
  std::filesystem::path root_;
  std::vector<std::u16string> paths_;
};

const Thumbnails& TheThumbnails() {
  static const Thumbnails thumbnails;
  return thumbnails;
}

// A plain int is enough without a lock, because the completions run on the thread that also reads
// the count.
struct Counter {
  void OnComplete(Lumvik::IO::AsyncTask*, bool) { ++completed; }
  int completed = 0;
};

void Thumbnails_Pool(benchmark::State& run) {
  const auto& paths = TheThumbnails().Paths();
  Dispatcher ui;
  Dispatcher::Register(&ui);
  ImageLoaderPool::Instance().Start();
  Counter counter;
  std::vector<AsyncImageLoader*> loaders;
  for (int n = 0; n < kThumbnails; ++n) {
    loaders.push_back(new AsyncImageLoader);
    // This reference is held until the release after the loop, which lets every iteration use the
    // same loaders again.
    IntrusiveAddRef(loaders.back());
    loaders.back()->OnComplete.ConnectMember(&counter, &Counter::OnComplete);
  }
  for (auto _ : run) {
    // Reset before the first load starts; no completion can be missed, as they run only inside
    // DispatchOne below.
    counter.completed = 0;
    for (int n = 0; n < kThumbnails; ++n) loaders[n]->BeginLoadFile(BString(paths[n].c_str()), false, false);
    while (counter.completed < kThumbnails) {
      // With nothing to dispatch, the thread gives up its time slice so that the wait does not
      // hold a core the workers could use.
      if (!ui.DispatchOne()) std::this_thread::yield();
    }
  }
  ImageLoaderPool::Instance().Stop();
  for (AsyncImageLoader* loader : loaders) IntrusiveRelease(loader);
  Dispatcher::Unregister();
}

void Thumbnails_OneThread(benchmark::State& run) {
  const auto& paths = TheThumbnails().Paths();
  for (auto _ : run) {
    for (const std::u16string& path : paths) {
      LoadedPicture picture;
      if (!LoadPicture({path, false, false, false}, picture)) run.SkipWithError("decode failed");
      benchmark::DoNotOptimize(picture);
    }
  }
}

// Real time is needed because the pool works on other threads, whose CPU time this thread's clock
// does not show. It also adds the "/real_time" suffix that main uses in the names.
BENCHMARK(Thumbnails_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Thumbnails_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The single thread is the numerator here, so a result above 1 means that the pool is faster.
  return bench::RunWithRatios(argc, argv,
                              {{"200 thumbnails: speed-up of the image loader pool (one thread / pool)",
                                "Thumbnails_OneThread/real_time", "Thumbnails_Pool/real_time"}});
}
