/*
 * Turns committed changes in the database's change log into callbacks on one background thread.
 * Add puts a watch in the table and starts the thread; Run then loops, sleeping until Wake or the
 * poll interval, reading the new changes and handing them one by one to Deliver. Add takes
 * logLock_ while holding lock_, so the thread must release logLock_ before it touches the watch
 * table.
 */
#include "platform/registry/registry_notifier.h"

#include <chrono>

namespace winreg::detail {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(50);
}

Notifier::Notifier(std::filesystem::path databaseFile, Steps steps)
    : databaseFile_(std::move(databaseFile)), steps_(std::move(steps)) {}

Notifier::~Notifier() {
  {
    std::lock_guard<std::mutex> guard(wakeLock_);
    // Set under wakeLock_ so the thread cannot check it and then miss the notify before it sleeps.
    stopping_ = true;
  }
  wakeup_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The position is noted with the table held: the thread cannot match a change
// committed after it until the watch is in the table.
std::uintptr_t Notifier::Add(std::u16string keyPath, std::optional<std::u16string> valueName,
                             RegistryNotifyCallbackFunction callback, std::uintptr_t userData) {
  std::lock_guard<std::mutex> guard(lock_);
  std::int64_t registeredAt = ChangeLogPosition();
  if (steps_.positionNoted) steps_.positionNoted();
  // Started only after ChangeLogPosition has opened the log, which ReadNewChanges uses without a
  // null check.
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  std::uintptr_t id = nextId_++;
  watches_.emplace(id, Watch{std::move(keyPath), std::move(valueName), callback, userData, registeredAt});
  return id;
}

// The last change committed so far. The change log is opened by the first
// call, before the first watch exists, so the thread starts reading there.
std::int64_t Notifier::ChangeLogPosition() {
  std::lock_guard<std::mutex> guard(logLock_);
  if (!changeLog_) {
    auto changeLog = std::make_unique<ChangeLog>(databaseFile_);
    // Read before the sequence: a commit that falls between the two reads then still shows as a
    // new version, where the other order could hide it.
    lastDataVersion_ = changeLog->DataVersion();
    lastSequence_ = changeLog->LastSequence();
    changeLog_ = std::move(changeLog);
    return lastSequence_;
  }
  return changeLog_->LastSequence();
}

bool Notifier::Remove(std::uintptr_t id) {
  std::unique_lock<std::mutex> guard(lock_);
  if (watches_.erase(id) == 0) return false;
  // The notifier thread must not wait here: inside a callback it would wait for itself.
  if (std::this_thread::get_id() != thread_.get_id()) delivered_.wait(guard, [&] { return delivering_ != id; });
  return true;
}

void Notifier::Wake() {
  {
    std::lock_guard<std::mutex> guard(wakeLock_);
    woken_ = true;
  }
  wakeup_.notify_all();
}

std::unique_lock<std::mutex> Notifier::LockWatches() {
  std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
  if (!guard.owns_lock()) {
    if (steps_.watchesBusy) steps_.watchesBusy();
    guard.lock();
  }
  return guard;
}

void Notifier::Run() {
  std::vector<ChangeRecord> changes;
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(wakeLock_);
      // A timeout goes on to poll as well, and a Wake during delivery leaves woken_ set, so the
      // next wait returns at once.
      wakeup_.wait_for(guard, kPollInterval, [this] { return woken_ || stopping_; });
      if (stopping_) return;
      woken_ = false;
    }
    if (!ReadNewChanges(changes)) continue;
    for (const ChangeRecord& change : changes) Deliver(change);
  }
}

bool Notifier::ReadNewChanges(std::vector<ChangeRecord>& changes) {
  std::lock_guard<std::mutex> guard(logLock_);
  try {
    std::int64_t version = changeLog_->DataVersion();
    if (version == lastDataVersion_) return false;
    lastDataVersion_ = version;
    changes.clear();
    changeLog_->ReadSince(lastSequence_, changes);
  } catch (const sqlite::Error&) {
    return false;  // the database is busy or failing; try again at the next poll
  }
  if (!changes.empty()) lastSequence_ = changes.back().sequence;
  return true;
}

void Notifier::Deliver(const ChangeRecord& change) {
  std::vector<std::uintptr_t> matching;
  {
    std::unique_lock<std::mutex> guard = LockWatches();
    for (const auto& [id, watch] : watches_)
      if (Matches(watch, change)) matching.push_back(id);
  }
  for (std::uintptr_t id : matching) {
    std::unique_lock<std::mutex> guard(lock_);
    auto found = watches_.find(id);
    // An earlier callback or another thread may have removed the watch since the ids were
    // collected.
    if (found == watches_.end() || stopping_) continue;
    // Copied, because the callback may erase its own entry from the map.
    Watch watch = found->second;
    delivering_ = id;
    guard.unlock();
    const void* data = change.data.empty() ? nullptr : change.data.data();
    watch.callback(reinterpret_cast<HREGNOTIFY>(id), watch.userData, data,
                   static_cast<std::uint32_t>(change.data.size()));
    guard.lock();
    delivering_ = 0;
    guard.unlock();
    delivered_.notify_all();
  }
}

bool Notifier::Matches(const Watch& watch, const ChangeRecord& change) {
  // With registeredAt 7, change 7 is skipped and change 8 is the first reported.
  if (change.sequence <= watch.registeredAt) return false;
  if (watch.keyPath != change.keyPath) return false;
  if (!watch.valueName) return true;
  return change.valueName && *watch.valueName == *change.valueName;
}

}  // namespace winreg::detail
