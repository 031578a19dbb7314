// RegistryKey reads and write+notify round trips against raw prepared SQLite
// statements on the same database.

#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "bench/common/ratio_reporter.h"

#include "foundation/registry/registry_key.h"
#include "platform/device/device_path.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"

namespace {

using Lumvik::Services::RegistryKey;
using namespace winreg;

// BindNames spells this path out again in lower case with the root key in front; the two must be
// changed together.
constexpr const char16_t* kSubkey = u"Software\\Qor\\Lumvik";

// A device root of its own for the whole run, with one DWORD value.
struct BenchRoot {
  // The root is set before the first registry access, so the database is made in the temporary
  // directory. Writing the value here gives the raw statements a row to work on: an UPDATE that
  // matches no row changes nothing and reports no error.
  BenchRoot() {
    char pattern[] = "/tmp/lumvik-registry-bench-XXXXXX";
    root = mkdtemp(pattern);
    device::SetRoot(root);
    RegistryKey(HKEY_CURRENT_USER, kSubkey).SetDWORD(u"Volume", 1);
  }
  ~BenchRoot() {
    winreg::testing::Reopen();
    std::filesystem::remove_all(root);
  }
  std::filesystem::path root;
};

BenchRoot& Root() {
  static BenchRoot root;
  return root;
}

// A raw connection with the statements a hand-written store would use.
struct RawDatabase {
  RawDatabase() {
    sqlite3_open(winreg::testing::DatabaseFile().c_str(), &db);
    // With synchronous=FULL in WAL mode, a commit waits until the log has been synced to disk, so
    // the raw update pays for durability.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    // Both statements take the key path as ?1 and the folded value name as ?2, which lets
    // BindNames serve either one. The update adds the data as ?3.
    sqlite3_prepare_v2(db,
                       "SELECT v.data FROM registry_values v JOIN keys k ON k.id = v.key "
                       "WHERE k.path = ?1 AND v.folded = ?2",
                       -1, &select, nullptr);
    sqlite3_prepare_v2(db,
                       "UPDATE registry_values SET data = ?3 WHERE folded = ?2 AND "
                       "key = (SELECT id FROM keys WHERE path = ?1)",
                       -1, &update, nullptr);
  }
  ~RawDatabase() {
    sqlite3_finalize(select);
    sqlite3_finalize(update);
    sqlite3_close(db);
  }
  void BindNames(sqlite3_stmt* statement) {
    // SQLITE_STATIC saves a copy; string literals outlive the statement.
    sqlite3_bind_text(statement, 1, "hkey_current_user\\software\\qor\\lumvik", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, "volume", -1, SQLITE_STATIC);
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* update = nullptr;
};

void GetDWORD_RegistryKey(benchmark::State& state) {
  Root();
  RegistryKey key(HKEY_CURRENT_USER, kSubkey);
  std::uint32_t value = 0;
  for (auto _ : state) {
    key.GetDWORD(u"Volume", value);
    benchmark::DoNotOptimize(value);
  }
}

void GetDWORD_RawSqlite(benchmark::State& state) {
  Root();
  RawDatabase raw;
  std::uint32_t value = 0;
  for (auto _ : state) {
    // Bindings outlast a reset, so the result does not depend on repeating this. Done in the loop,
    // it counts the passing of the names in the raw time.
    raw.BindNames(raw.select);
    // The blob belongs to SQLite and is valid until the reset below, so its four bytes are copied
    // out first.
    if (sqlite3_step(raw.select) == SQLITE_ROW) std::memcpy(&value, sqlite3_column_blob(raw.select, 0), 4);
    sqlite3_reset(raw.select);
    benchmark::DoNotOptimize(value);
  }
}

// Carries the notification from the callback to the waiting benchmark. A counter, unlike a flag,
// needs no resetting between passes.
struct Notified {
  std::mutex lock;
  std::condition_variable changed;
  std::uint64_t count = 0;
  static void Callback(HREGNOTIFY, std::uintptr_t self, const void*, std::uint32_t) {
    auto* notified = reinterpret_cast<Notified*>(self);
    std::lock_guard<std::mutex> guard(notified->lock);
    ++notified->count;
    notified->changed.notify_all();
  }
};

void WriteNotify_RegistryKey(benchmark::State& state) {
  Root();
  RegistryKey key(HKEY_CURRENT_USER, kSubkey);
  Notified notified;
  HREGNOTIFY watch;
  RegistryNotifyCallback(HKEY_CURRENT_USER, kSubkey, u"Volume", Notified::Callback,
                         reinterpret_cast<std::uintptr_t>(&notified), nullptr, &watch);
  // Static because the library may call this function several times with growing iteration counts,
  // and a restart would repeat values. The first one written is 2147483649, far from the 1 that
  // BenchRoot stored. A repeated value would bring no notification, and the wait below would not
  // end.
  static std::uint32_t value = 1u << 31;  // only changes notify: never write a value twice
  for (auto _ : state) {
    // The count is read before the write. Read afterwards, it could already include this write's
    // notification, and the wait would miss it.
    std::uint64_t before;
    {
      std::lock_guard<std::mutex> guard(notified.lock);
      before = notified.count;
    }
    key.SetDWORD(u"Volume", ++value);
    std::unique_lock<std::mutex> guard(notified.lock);
    notified.changed.wait(guard, [&] { return notified.count > before; });
  }
  // The callback holds the address of `notified`, so the watch is closed before that local goes
  // out of scope.
  RegistryCloseNotification(watch);
}

void WriteNotify_RawSqlite(benchmark::State& state) {
  Root();
  RawDatabase raw;
  std::uint32_t value = 1;
  for (auto _ : state) {
    ++value;
    raw.BindNames(raw.update);
    // SQLite keeps a pointer to `value` and reads it during the step, so `value` must not change
    // between the bind and the step.
    sqlite3_bind_blob(raw.update, 3, &value, 4, SQLITE_STATIC);
    sqlite3_step(raw.update);
    sqlite3_reset(raw.update);
  }
}

BENCHMARK(GetDWORD_RegistryKey);
BENCHMARK(GetDWORD_RawSqlite);
// Waiting for a callback or a disk sync uses little CPU time, so these two are measured by the
// wall clock. This adds "/real_time" to their names, which the ratios in main have to include.
BENCHMARK(WriteNotify_RegistryKey)->UseRealTime();
BENCHMARK(WriteNotify_RawSqlite)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {
                                  {"GetDWORD: RegistryKey / raw SQLite", "GetDWORD_RegistryKey", "GetDWORD_RawSqlite"},
                                  {"WriteNotify: RegistryKey / raw SQLite", "WriteNotify_RegistryKey/real_time",
                                   "WriteNotify_RawSqlite/real_time"},
                              });
}
