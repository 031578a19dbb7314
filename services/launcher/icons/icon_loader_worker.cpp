/*
 * Serves icon requests on one thread: Enqueue appends to queue_, Serve takes the front request,
 * Lookup answers from cache_ or renders, and Complete posts the outcome to the UI thread. lock_
 * guards the queue, the flags and the idle wait time. cache_ and renderer_ are used only by Serve
 * and what it calls, so they need no lock; cachedIcons_ mirrors the cache size for other threads.
 */
#include "services/launcher/icons/icon_loader_worker.h"

#include <pthread.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/dispatch/dispatcher.h"
#include "platform/clock/clock.h"
#include "platform/shell/file_icon.h"
#include "platform/windows/metrics.h"

namespace Qor::Services::Launcher {

// Never destroyed: a thread left running after Stop may still use it.
IconLoaderWorker& IconLoaderWorker::Instance() {
  static IconLoaderWorker& worker = *new IconLoaderWorker;
  return worker;
}

void IconLoaderWorker::Start() {
  std::lock_guard guard(lock_);
  if (thread_.joinable()) return;
  stopping_ = false;
  // Set here and not by the thread, so a Stop that comes before the thread first runs still waits
  // for it.
  running_ = true;
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), kThreadName);
    Lumvik::IO::ApplyThreadPriority(Lumvik::IO::TaskPriority_AboveNormal);
    Serve();
  });
}

void IconLoaderWorker::Stop() {
  std::thread thread;
  std::deque<Request> dropped;
  {
    std::unique_lock guard(lock_);
    stopping_ = true;
    wake_.notify_all();
    // If no thread was started, running_ is already false, so this returns at once and the join
    // below is skipped.
    const bool ended = threadEnded_.wait_for(guard, kStopWait, [this] { return !running_; });
    thread.swap(thread_);
    dropped.swap(queue_);
    if (!ended) thread.detach();
  }
  if (thread.joinable()) thread.join();
  for (const Request& request : dropped) IntrusiveReleaseNonNull(request.loader);
}

void IconLoaderWorker::Enqueue(AsyncIconLoader& loader, const BString& path) {
  Request request{&loader, std::u16string(path.view())};
  IntrusiveAddRef(&loader);
  std::lock_guard guard(lock_);
  queue_.push_back(std::move(request));
  wake_.notify_one();
}

void IconLoaderWorker::SetIdleWake(std::chrono::milliseconds wait) {
  std::lock_guard guard(lock_);
  idleWake_ = wait;
  // Ends a wait in progress so that Serve begins a new one with the new time.
  wake_.notify_all();
}

void IconLoaderWorker::Serve() {
  std::unique_lock guard(lock_);
  for (;;) {
    if (!stopping_ && queue_.empty()) {
      // One wait at a time, so that a changed idle wake applies at once.
      if (cache_.empty()) {
        // An empty cache has nothing to expire, so the thread sleeps without a timeout.
        wake_.wait(guard);
      } else if (wake_.wait_for(guard, idleWake_) == std::cv_status::timeout && !stopping_ && queue_.empty()) {
        ExpireIdleEntries();
      }
      continue;
    }
    if (stopping_) break;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    // Rendering runs unlocked so that Enqueue need not wait for it.
    guard.unlock();
    Complete(request, Lookup(request.path));
    EvictLeastRecentlyUsed();
    guard.lock();
  }
  // Emptied before running_ turns false, so a Stop that saw the thread end also finds the cache
  // empty.
  cache_.clear();
  cachedIcons_ = 0;
  running_ = false;
  threadEnded_.notify_all();
}

// No value means the shell has no icon and the loader keeps its image; a null pointer inside the
// value means rendering failed and clears it.
IconLoaderWorker::Outcome IconLoaderWorker::Lookup(const std::u16string& path) {
  const std::uint32_t now = sysclock::GetTickCount();
  if (auto cached = cache_.find(path); cached != cache_.end()) {
    cached->second.lastUse = now;
    return cached->second.image;
  }
  const auto icon = shell::GetFileIcon(path, static_cast<std::uint32_t>(win::GetSystemMetrics(win::SM_CXICON)),
                                       static_cast<std::uint32_t>(win::GetSystemMetrics(win::SM_CYICON)));
  // Not cached, so the shell is asked again the next time this path is requested.
  if (!icon) return std::nullopt;
  auto image = renderer_.Render(*icon);
  cache_[path] = {now, image};
  cachedIcons_ = cache_.size();
  return image;
}

void IconLoaderWorker::ExpireIdleEntries() {
  const std::uint32_t now = sysclock::GetTickCount();
  // Unsigned subtraction gives the age even across a wrap: last use 0xFFFFFFF0 and now 0x10 make
  // 32 ticks.
  std::erase_if(cache_, [now](const auto& entry) { return now - entry.second.lastUse > kExpiryTicks; });
  cachedIcons_ = cache_.size();
}

void IconLoaderWorker::EvictLeastRecentlyUsed() {
  // Each request adds at most one entry, so erasing one brings 51 back to 50.
  if (cache_.size() <= kCacheLimit) return;
  const std::uint32_t now = sysclock::GetTickCount();
  // Oldest use: the longest time since, which stays right when the tick count wraps.
  cache_.erase(std::max_element(cache_.begin(), cache_.end(), [now](const auto& a, const auto& b) {
    return now - a.second.lastUse < now - b.second.lastUse;
  }));
  cachedIcons_ = cache_.size();
}

void IconLoaderWorker::Complete(const Request& request, const Outcome& outcome) {
  Dispatcher* dispatcher = Dispatcher::Find();
  if (!dispatcher) {
    IntrusiveReleaseNonNull(request.loader);
    return;
  }
  dispatcher->Post([loader = request.loader, outcome] {
    // The request holds the last reference: the script has let go of the loader.
    if (loader->ReferenceCount() == 1) {
      IntrusiveReleaseNonNull(loader);
      return;
    }
    // Without an outcome the earlier image stays, so OnComplete can report true for an icon that
    // an earlier request delivered.
    if (outcome) loader->image_ = *outcome;
    loader->OnComplete.Invoke(loader, loader->image_ != nullptr);
    IntrusiveReleaseNonNull(loader);
  });
}

}  // namespace Qor::Services::Launcher
