// The registry's tables in its SQLite database: keys, values and a change log.
//
// Keys are rows identified by their folded full path ("hkey_current_user\software");
// they are never deleted, so a key id stays valid for the life of the database.
// Every write that changes something appends a change record (folded key path,
// folded value name or none for a new key, and the value as written) in the
// same transaction; the notifier of every process reads them. Not thread-safe: the owner serialises.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlite/sqlite.h"
#include "platform/sqlite/wait_allowance.h"

namespace winreg::detail {

struct ValueEntry {
  std::u16string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

struct ChangeRecord {
  std::int64_t sequence = 0;
  std::u16string keyPath;                   // folded
  std::optional<std::u16string> valueName;  // folded; none when the key was created
  std::vector<std::uint8_t> data;           // the value as written; empty for a new key
};

inline constexpr std::int64_t kLocalMachineKeyId = 1;
inline constexpr std::int64_t kCurrentUserKeyId = 2;

// The allowance that the registry's waits for locks on this thread draw on;
// null (the default): up to sqlite::kBusyWait each.
sqlite::WaitAllowance*& ThreadWaitAllowance();

class RegistryStore {
 public:
  explicit RegistryStore(const std::filesystem::path& file);

  std::optional<std::int64_t> FindKey(std::u16string_view foldedPath);
  // Creates the key at `path` (as spelled; its first component must be an
  // existing root) and every missing key above it. Sets `created` when the
  // key itself was new.
  std::int64_t CreateKey(std::u16string_view path, bool& created);

  // Reads a value into `entry` (type and data); false when it does not exist.
  bool ReadValue(std::int64_t key, std::u16string_view valueName, ValueEntry& entry);
  void WriteValue(std::int64_t key, std::u16string_view keyPathFolded, std::u16string_view valueName,
                  std::uint32_t type, std::span<const std::uint8_t> data);

  std::uint32_t SubkeyCount(std::int64_t key);
  std::uint32_t ValueCount(std::int64_t key);
  std::optional<std::u16string> SubkeyAt(std::int64_t key, std::uint32_t index);
  std::optional<ValueEntry> ValueAt(std::int64_t key, std::uint32_t index);

 private:
  void AppendChange(std::u16string_view keyPathFolded, const std::u16string* valueNameFolded,
                    std::span<const std::uint8_t> data = {});
  void PruneOldChanges();

  sqlite::Connection connection_;
  sqlite::Statement findKey_;
  sqlite::Statement insertKey_;
  sqlite::Statement readValue_;
  sqlite::Statement upsertValue_;
  sqlite::Statement appendChange_;
  sqlite::Statement pruneChanges_;
  sqlite::Statement countSubkeys_;
  sqlite::Statement countValues_;
  sqlite::Statement subkeyAt_;
  sqlite::Statement valueAt_;
  unsigned writesSincePrune_ = 0;
};

// The notifier's own read-only view of the change log.
class ChangeLog {
 public:
  explicit ChangeLog(const std::filesystem::path& file);

  // Changes with the database's data version: the version moves whenever
  // another connection (of this or another process) commits.
  std::int64_t DataVersion();
  std::int64_t LastSequence();
  void ReadSince(std::int64_t sequence, std::vector<ChangeRecord>& changes);

 private:
  sqlite::Connection connection_;
  sqlite::Statement dataVersion_;
  sqlite::Statement lastSequence_;
  sqlite::Statement since_;
};

}  // namespace winreg::detail
