// The registry's notifier: the table of watches and the thread that calls them.
//
// The thread starts with the first watch. It wakes at once when this process
// writes (Wake) and otherwise polls the database's data version, so writes by
// other processes are noticed too; either way it reads the change log and calls
// every watch that matches a change, one callback at a time, without holding
// any registry lock. A watch sees every change committed after the change
// log's position that Add notes, and only those; Add notes it and enters the
// watch while holding the watch table, so a change is either before the
// watch (and a read after Add returns sees it) or reported to it. Remove is
// synchronous: after it returns the watch's callback is not running and never
// runs again (a callback removing its own watch returns at once). Thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"

namespace winreg::detail {

class Notifier {
 public:
  // Test seams, so a test can put a change exactly between two steps. Each is
  // called on the thread that takes the step; the system sets none.
  struct Steps {
    std::function<void()> positionNoted;  // in Add, once the watch's position is known (table held)
    std::function<void()> watchesBusy;    // on the thread, when it finds the watch table held
  };

  explicit Notifier(std::filesystem::path databaseFile, Steps steps = {});
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // `valueName` none watches the key's creation and all its values. Both folded.
  // Returns the watch id (never 0).
  std::uintptr_t Add(std::u16string keyPath, std::optional<std::u16string> valueName,
                     RegistryNotifyCallbackFunction callback, std::uintptr_t userData);
  bool Remove(std::uintptr_t id);
  // Tells the thread that this process has committed a change.
  void Wake();

 private:
  struct Watch {
    std::u16string keyPath;
    std::optional<std::u16string> valueName;
    RegistryNotifyCallbackFunction callback;
    std::uintptr_t userData;
    std::int64_t registeredAt;  // the last change committed before the watch
  };

  std::int64_t ChangeLogPosition();
  std::unique_lock<std::mutex> LockWatches();
  // False when nothing was committed since the last read (or the read failed).
  bool ReadNewChanges(std::vector<ChangeRecord>& changes);
  void Run();
  void Deliver(const ChangeRecord& change);
  static bool Matches(const Watch& watch, const ChangeRecord& change);

  const std::filesystem::path databaseFile_;
  const Steps steps_;
  std::mutex lock_;                    // guards the watch table, the thread and the two fields below
  std::condition_variable delivered_;  // Remove waits here for a running callback
  std::map<std::uintptr_t, Watch> watches_;
  std::uintptr_t nextId_ = 1;
  std::uintptr_t delivering_ = 0;   // the watch whose callback is running
  std::mutex wakeLock_;             // guards woken_; never held with another lock
  std::condition_variable wakeup_;  // the thread waits here for changes
  bool woken_ = false;
  std::atomic<bool> stopping_ = false;
  std::mutex logLock_;                    // guards the change log and the two positions below
  std::unique_ptr<ChangeLog> changeLog_;  // opened by the first Add
  std::int64_t lastSequence_ = 0;
  std::int64_t lastDataVersion_ = 0;
  std::thread thread_;
};

}  // namespace winreg::detail
