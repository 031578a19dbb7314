#include "platform/registry/registry_notifier.h"

#include <chrono>

namespace winreg::detail {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(50);
}

Notifier::Notifier(std::filesystem::path databaseFile) : databaseFile_(std::move(databaseFile)) {}

Notifier::~Notifier() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  wakeup_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::uintptr_t Notifier::Add(std::u16string keyPath, std::optional<std::u16string> valueName,
                             RegistryNotifyCallbackFunction callback, std::uintptr_t userData) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!thread_.joinable()) StartLocked();
  std::uintptr_t id = nextId_++;
  watches_.emplace(id, Watch{std::move(keyPath), std::move(valueName), callback, userData});
  return id;
}

// The change log is opened here, before the first watch exists, so that every
// change committed after Add returns is seen.
void Notifier::StartLocked() {
  changeLog_ = std::make_unique<ChangeLog>(databaseFile_);
  lastDataVersion_ = changeLog_->DataVersion();
  lastSequence_ = changeLog_->LastSequence();
  thread_ = std::thread([this] { Run(); });
}

bool Notifier::Remove(std::uintptr_t id) {
  std::unique_lock<std::mutex> guard(lock_);
  if (watches_.erase(id) == 0) return false;
  if (std::this_thread::get_id() != thread_.get_id()) delivered_.wait(guard, [&] { return delivering_ != id; });
  return true;
}

void Notifier::Wake() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    woken_ = true;
  }
  wakeup_.notify_all();
}

void Notifier::Run() {
  std::vector<ChangeRecord> changes;
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(lock_);
      wakeup_.wait_for(guard, kPollInterval, [this] { return woken_ || stopping_; });
      if (stopping_) return;
      woken_ = false;
    }
    try {
      std::int64_t version = changeLog_->DataVersion();
      if (version == lastDataVersion_) continue;
      lastDataVersion_ = version;
      changes.clear();
      changeLog_->ReadSince(lastSequence_, changes);
    } catch (const sqlite::Error&) {
      continue;  // the database is busy or failing; try again at the next poll
    }
    for (const ChangeRecord& change : changes) {
      Deliver(change);
      lastSequence_ = change.sequence;
    }
  }
}

void Notifier::Deliver(const ChangeRecord& change) {
  std::vector<std::uintptr_t> matching;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [id, watch] : watches_)
      if (Matches(watch, change)) matching.push_back(id);
  }
  for (std::uintptr_t id : matching) {
    std::unique_lock<std::mutex> guard(lock_);
    auto found = watches_.find(id);
    if (found == watches_.end() || stopping_) continue;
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
  if (watch.keyPath != change.keyPath) return false;
  if (!watch.valueName) return true;
  return change.valueName && *watch.valueName == *change.valueName;
}

}  // namespace winreg::detail
