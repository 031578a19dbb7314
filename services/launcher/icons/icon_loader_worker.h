// Qor::Services::Launcher::IconLoaderWorker: the one thread that renders the
// shell icons AsyncIconLoader asks for, in arrival order, with a small cache.
//
// The cache is keyed by the exact path and holds at most 50 icons, the least
// recently used going first; a failed rendering is cached as "no image". An
// entry unused for more than 120 s is dropped when the thread wakes from an
// idle wait (every 60 s while the cache holds entries). Last use is the
// system tick count (platform/clock), so tests move time by hand.
//
// Start makes the thread (at start-up, never during static initialisation);
// Stop asks it to end and waits up to five seconds, leaving a thread still
// rendering to end on its own. Requests queued before Start are served once
// it runs; Stop drops what is still queued, and the thread's end empties the cache. Enqueue, Start, Stop and the
// cache count are thread-safe; the cache itself belongs to the thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "molvo_base/image.h"
#include "services/launcher/icons/async_icon_loader.h"
#include "services/launcher/icons/icon_renderer.h"

namespace Qor::Services::Launcher {

class IconLoaderWorker {
 public:
  static constexpr std::size_t kCacheLimit = 50;
  static constexpr std::uint32_t kExpiryTicks = 120000;
  static constexpr std::chrono::milliseconds kIdleWake{60000};
  static constexpr std::chrono::milliseconds kStopWait{5000};
  // What the system shows for the worker thread.
  static constexpr const char* kThreadName = "lumvik-icons";

  static IconLoaderWorker& Instance();

  void Start();
  void Stop();
  // Queues a request for `loader`'s icon of `path`, taking one reference.
  void Enqueue(AsyncIconLoader& loader, const BString& path);

  std::size_t CachedIcons() const { return cachedIcons_.load(); }
  // How long the thread waits idle before it looks for expired entries (tests shorten it).
  void SetIdleWake(std::chrono::milliseconds wait);

 private:
  struct Request {
    AsyncIconLoader* loader;
    std::u16string path;
  };
  struct CacheEntry {
    std::uint32_t lastUse;
    std::shared_ptr<const molvo::Image> image;  // null: rendering failed
  };
  // What a request does to its loader's image: nothing (no icon) or set it.
  using Outcome = std::optional<std::shared_ptr<const molvo::Image>>;

  IconLoaderWorker() = default;
  void Serve();
  Outcome Lookup(const std::u16string& path);
  void ExpireIdleEntries();
  void EvictLeastRecentlyUsed();
  static void Complete(const Request& request, const Outcome& outcome);

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable threadEnded_;
  std::deque<Request> queue_;
  bool stopping_ = false;
  bool running_ = false;
  std::chrono::milliseconds idleWake_ = kIdleWake;
  std::thread thread_;

  // The thread's own.
  std::map<std::u16string, CacheEntry> cache_;
  IconRenderer renderer_;
  std::atomic<std::size_t> cachedIcons_{0};
};

}  // namespace Qor::Services::Launcher
