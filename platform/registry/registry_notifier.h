// The registry's notifier: the table of watches and the thread that calls them.
//
// The thread starts with the first watch. It wakes at once when this process
// writes (Wake) and otherwise polls the database's data version, so writes by
// other processes are noticed too; either way it reads the change log and calls
// every watch that matches a change, one callback at a time, without holding
// any registry lock. A watch sees only the changes committed after its Add
// returned: Add notes the change log's position. Remove is synchronous: after it returns the watch's
// callback is not running and never runs again (a callback removing its own
// watch returns at once). Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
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
  explicit Notifier(std::filesystem::path databaseFile);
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
  // False when nothing was committed since the last read (or the read failed).
  bool ReadNewChanges(std::vector<ChangeRecord>& changes);
  void Run();
  void Deliver(const ChangeRecord& change);
  static bool Matches(const Watch& watch, const ChangeRecord& change);

  const std::filesystem::path databaseFile_;
  std::mutex lock_;
  std::condition_variable wakeup_;     // the thread waits here for changes
  std::condition_variable delivered_;  // Remove waits here for a running callback
  std::map<std::uintptr_t, Watch> watches_;
  std::uintptr_t nextId_ = 1;
  std::uintptr_t delivering_ = 0;  // the watch whose callback is running
  bool woken_ = false;
  bool stopping_ = false;
  std::mutex logLock_;                    // guards the change log and the two positions below
  std::unique_ptr<ChangeLog> changeLog_;  // opened by the first Add
  std::int64_t lastSequence_ = 0;
  std::int64_t lastDataVersion_ = 0;
  std::thread thread_;
};

}  // namespace winreg::detail
