// Test-control face of the registry (never called by the system itself).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace winreg::testing {

// Closes the database with every handle and notification, so that the next
// call opens the database of the current device root afresh. No other
// registry call may run meanwhile.
void Reopen();

// The number of production calls made in this process so far.
std::uint64_t CallCount();

// The database file of the current device root.
std::filesystem::path DatabaseFile();

// Refuses watches (RegistryNotifyCallback fails with E_OUTOFMEMORY and watches
// nothing), or runs a test's step just before a watch is taken. While it
// lives the plan holds; when it goes every watch is taken again. Only one may
// be alive at a time. Thread-safe.
class WatchControl {
 public:
  WatchControl();
  ~WatchControl();
  WatchControl(const WatchControl&) = delete;
  WatchControl& operator=(const WatchControl&) = delete;

  // The n-th watch from now (1 = the next) is refused, once.
  void FailNth(int n);
  // While set, every watch is refused.
  void FailEvery(bool fail);
  // Runs `step` once, inside the next RegistryNotifyCallback and before it
  // takes its watch, with no registry lock held (it may write the registry).
  void BeforeNext(std::function<void()> step);
};

}  // namespace winreg::testing
