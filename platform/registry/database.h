// Where the registry keeps its data on this platform, and why it cannot when
// it cannot.
//
// The registry is one SQLite database, "registry.db" in the device root, with
// SQLite's "-wal" and "-shm" files beside it. Code that writes files under the
// device root keeps away from these; tools tell their user why the registry is
// unavailable. Thread-safe.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/sqlite/wait_allowance.h"

namespace winreg {

// A registry call waits up to five seconds for a database that another
// process holds locked, then fails. While a WaitAllowance lives, the calls of
// its thread wait at most its total, all together, and fail at once after
// that: a phase that must end in bounded time (start-up, which goes on with
// default values) holds one. One at a time per thread; it ends on the thread
// that made it.
class WaitAllowance {
 public:
  explicit WaitAllowance(std::chrono::milliseconds total);
  ~WaitAllowance();
  WaitAllowance(const WaitAllowance&) = delete;
  WaitAllowance& operator=(const WaitAllowance&) = delete;

  // Whether a call failed for want of time: the database stayed locked.
  bool RanOut() const { return allowance_.RanOut(); }

 private:
  sqlite::WaitAllowance allowance_;
};

// The database file and its two companions, in the current device root.
std::array<std::filesystem::path, 3> DatabaseFiles();

// Why the last attempt to open the database failed ("cannot open <file>:
// <reason>"); empty while the registry is open or before any attempt failed.
// A failed attempt is also written once to the debug output, and again only
// after the registry has been open in between.
std::string UnavailableReason();

}  // namespace winreg
