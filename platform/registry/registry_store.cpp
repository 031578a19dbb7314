/*
 * Keeps registry keys, values and a log of their changes in one SQLite database. Opening a store
 * sets up the schema if the file needs it, then prepares the statements that the methods reuse,
 * each reset by a StatementUse when its scope ends. Paths and value names are looked up in the
 * form Fold gives them, while the spelling first written is stored beside it. A write and its
 * change record share one transaction, and ChangeLog reads those records back over a connection of
 * its own.
 */
#include "platform/registry/registry_store.h"

#include <chrono>

#include "platform/registry/registry_names.h"

namespace winreg::detail {

using sqlite::Connection;
using sqlite::StatementUse;
using sqlite::WriteTransaction;

namespace {

// Change records older than this are removed; every process reads them well within it.
constexpr std::int64_t kChangeRetentionMs = 10 * 60 * 1000;
// Counts calls of WriteValue on one store, including those that change nothing. Creating keys does
// not count.
constexpr unsigned kWritesBetweenPrunes = 64;

// The roots get the fixed ids 1 and 2 that the header's constants name. Their parent is 0, which
// no key has as its id, so they are never listed as subkeys. AUTOINCREMENT keeps a pruned seq from
// being used again, so a reader's last position stays valid.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, path TEXT NOT NULL UNIQUE);
CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, id);
CREATE TABLE IF NOT EXISTS registry_values(
  key INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,
  PRIMARY KEY(key, folded)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS changes(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, name TEXT, at INTEGER NOT NULL, data BLOB);
INSERT OR IGNORE INTO keys VALUES(1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');
INSERT OR IGNORE INTO keys VALUES(2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');
)sql";

// Every registry connection waits for locks through this, on whichever thread the call runs.
int WaitForLock(void*, int attempt) {
  // The allowance is looked up at each attempt rather than stored in the connection, because one
  // connection may be used from different threads in turn.
  if (sqlite::WaitAllowance* allowance = ThreadWaitAllowance()) return allowance->Wait(attempt);
  return sqlite::WaitUpTo(sqlite::kBusyWait, attempt);
}

// WaitForLock ignores its first argument, hence the null context.
constexpr sqlite::BusyWait kWaitForLock{&WaitForLock, nullptr};

// Wall-clock time, because the stamps are stored in the file and compared by other processes and
// after restarts, where a steady clock's values would not match.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A change log made before changes carried their data gains the column.
void AddChangeData(Connection& connection) {
  // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the column has to be looked
  // for. The count is 0 or 1.
  sqlite::Statement columns(connection, "SELECT count(*) FROM pragma_table_info('changes') WHERE name = 'data'");
  columns.Step();
  if (columns.Integer(0) == 0) connection.Execute("ALTER TABLE changes ADD COLUMN data BLOB");
}

// The file's layout, kept in its user_version: 0 for a new file or one made
// before the layout was recorded, kLayout once the set-up below has run.
constexpr std::int64_t kLayout = 1;
// Must carry the same number as kLayout. If kLayout alone were raised to 2, files would stay at 1
// and every opening would run the set-up again.
constexpr char kRecordLayout[] = "PRAGMA user_version = 1";

// A file with a higher version than kLayout also counts as current and is used as it stands.
bool IsCurrent(Connection& connection) {
  sqlite::Statement version(connection, "PRAGMA user_version");
  version.Step();
  return version.Integer(0) >= kLayout;
}

// A file at the current layout is only read here, so opening it never waits
// for another connection's write. The set-up is idempotent: two processes
// that find a new file at once both run it, one after the other.
Connection& WithSchema(Connection& connection) {
  if (IsCurrent(connection)) return connection;
  WriteTransaction transaction(connection);
  connection.Execute(kSchema);
  AddChangeData(connection);
  // Recorded inside the transaction, so the version and the tables take effect together. A set-up
  // that fails halfway leaves the old version, and the next opening runs it again.
  connection.Execute(kRecordLayout);
  transaction.Commit();
  return connection;
}

}  // namespace

// Returns a reference to the calling thread's own slot, so a caller sets the allowance by
// assigning to it. The slot does not own the object: clear or restore it before the allowance is
// destroyed.
sqlite::WaitAllowance*& ThreadWaitAllowance() {
  thread_local sqlite::WaitAllowance* allowance = nullptr;
  return allowance;
}

// Members are initialised in the order the header declares them. WithSchema runs inside the
// initialiser of findKey_, so findKey_ must stay the first statement after connection_: preparing
// any of the others needs the tables to exist.
RegistryStore::RegistryStore(const std::filesystem::path& file)
    : connection_(sqlite::OpenShared(file, "registry store", kWaitForLock)),
      findKey_(WithSchema(connection_), "SELECT id FROM keys WHERE path = ?1"),
      insertKey_(connection_, "INSERT INTO keys(parent, name, path) VALUES(?1, ?2, ?3)"),
      readValue_(connection_, "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2"),
      upsertValue_(connection_,
                   "INSERT INTO registry_values(key, folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                   "ON CONFLICT(key, folded) DO UPDATE SET name = excluded.name, type = excluded.type, "
                   "data = excluded.data WHERE type IS NOT excluded.type OR data IS NOT excluded.data"),
      appendChange_(connection_, "INSERT INTO changes(path, name, at, data) VALUES(?1, ?2, ?3, ?4)"),
      pruneChanges_(connection_, "DELETE FROM changes WHERE at < ?1"),
      countSubkeys_(connection_, "SELECT count(*) FROM keys WHERE parent = ?1"),
      countValues_(connection_, "SELECT count(*) FROM registry_values WHERE key = ?1"),
      subkeyAt_(connection_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2"),
      valueAt_(connection_,
               "SELECT name, type, data FROM registry_values WHERE key = ?1 ORDER BY folded LIMIT 1 OFFSET ?2") {}

// Expects a path that is already folded. One in another spelling is simply not found.
std::optional<std::int64_t> RegistryStore::FindKey(std::u16string_view foldedPath) {
  StatementUse find(findKey_);
  find->Bind(1, foldedPath);
  if (!find->Step()) return std::nullopt;
  return find->Integer(0);
}

std::int64_t RegistryStore::CreateKey(std::u16string_view path, bool& created) {
  created = false;
  std::u16string folded = Fold(path);
  // An existing key is answered here without taking the write lock.
  if (auto existing = FindKey(folded)) return *existing;

  WriteTransaction transaction(connection_);
  std::size_t rootEnd = path.find(u'\\');
  // Offsets found in `path` are used to cut `folded`, so this relies on Fold keeping every
  // character at its position.
  std::optional<std::int64_t> parent = FindKey(std::u16string_view(folded).substr(0, rootEnd));
  if (!parent) throw sqlite::Error("registry store: unknown root");
  std::int64_t id = *parent;
  // Walks down one component at a time. For HKEY_CURRENT_USER\Software\App, start is 17 and end
  // 26, giving the name Software. Then start is 26 and end npos, giving App, and the loop stops.
  // Each prefix is looked up again because another process may have created it before this
  // transaction began.
  for (std::size_t start = rootEnd; start != std::u16string_view::npos;) {
    std::size_t end = path.find(u'\\', start + 1);
    std::u16string_view prefix = std::u16string_view(folded).substr(0, end);
    if (auto existing = FindKey(prefix)) {
      id = *existing;
    } else {
      std::u16string_view name = path.substr(start + 1, end == std::u16string_view::npos ? end : end - start - 1);
      StatementUse insert(insertKey_);
      insert->Bind(1, id).Bind(2, name).Bind(3, prefix);
      insert->Step();
      // Must be read before AppendChange, whose own insert would replace the last row id with that
      // of the change record.
      id = connection_.LastInsertRowId();
      AppendChange(prefix, nullptr);
      // Only the last component counts: new parents alone leave this false, as does a key that
      // another process created first.
      created = end == std::u16string_view::npos;
    }
    start = end;
  }
  transaction.Commit();
  return id;
}

// Leaves entry.name alone, and leaves the whole entry untouched when the value is missing.
bool RegistryStore::ReadValue(std::int64_t key, std::u16string_view valueName, ValueEntry& entry) {
  StatementUse read(readValue_);
  std::u16string folded = Fold(valueName);
  read->Bind(1, key).Bind(2, folded);
  if (!read->Step()) return false;
  entry.type = static_cast<std::uint32_t>(read->Integer(0));
  auto bytes = read->Blob(1);
  entry.data.assign(bytes.begin(), bytes.end());
  return true;
}

// `keyPathFolded` must be the path of `key`. It is not checked here and goes straight into the
// change record.
void RegistryStore::WriteValue(std::int64_t key, std::u16string_view keyPathFolded, std::u16string_view valueName,
                               std::uint32_t type, std::span<const std::uint8_t> data) {
  std::u16string folded = Fold(valueName);
  WriteTransaction transaction(connection_);
  bool changed;
  {
    StatementUse upsert(upsertValue_);
    upsert->Bind(1, key).Bind(2, folded).Bind(3, valueName).Bind(4, static_cast<std::int64_t>(type));
    upsert->BindBlob(5, data);
    upsert->Step();
    // The upsert skips a row whose type and data are the same, so this is 0 for a repeated write.
    // Such a write adds no record, and a new spelling of the name alone is not stored. Read it
    // before AppendChange, which changes a row itself.
    changed = connection_.Changes() > 0;
  }
  if (changed) AppendChange(keyPathFolded, &folded, data);
  if (++writesSincePrune_ >= kWritesBetweenPrunes) PruneOldChanges();
  transaction.Commit();
}

// Call it inside the transaction of the write it describes. A null name marks a newly created key.
void RegistryStore::AppendChange(std::u16string_view keyPathFolded, const std::u16string* valueNameFolded,
                                 std::span<const std::uint8_t> data) {
  StatementUse append(appendChange_);
  append->Bind(1, keyPathFolded);
  if (valueNameFolded)
    append->Bind(2, *valueNameFolded);
  else
    append->BindNull(2);
  append->Bind(3, NowMs());
  append->BindBlob(4, data);
  append->Step();
}

void RegistryStore::PruneOldChanges() {
  writesSincePrune_ = 0;
  StatementUse prune(pruneChanges_);
  // With the clock at 1,000,000 ms the limit is 400,000: a record stamped 399,999 goes and one
  // stamped 400,000 stays.
  prune->Bind(1, NowMs() - kChangeRetentionMs);
  prune->Step();
}

std::uint32_t RegistryStore::SubkeyCount(std::int64_t key) {
  StatementUse count(countSubkeys_);
  count->Bind(1, key);
  // count(*) gives a row even for a key without subkeys or an unknown id, so the result of Step
  // needs no check.
  count->Step();
  return static_cast<std::uint32_t>(count->Integer(0));
}

std::uint32_t RegistryStore::ValueCount(std::int64_t key) {
  StatementUse count(countValues_);
  count->Bind(1, key);
  count->Step();
  return static_cast<std::uint32_t>(count->Integer(0));
}

// Indexes follow the order of creation. As keys are never deleted, a new subkey joins at the end
// and the earlier indexes keep their meaning.
std::optional<std::u16string> RegistryStore::SubkeyAt(std::int64_t key, std::uint32_t index) {
  StatementUse at(subkeyAt_);
  at->Bind(1, key).Bind(2, static_cast<std::int64_t>(index));
  if (!at->Step()) return std::nullopt;
  return std::u16string(at->Text(0));
}

// Indexes follow the folded name, so a write between two calls can shift them: with values a and
// c, index 1 is c until b is added, and then it is b.
std::optional<ValueEntry> RegistryStore::ValueAt(std::int64_t key, std::uint32_t index) {
  StatementUse at(valueAt_);
  at->Bind(1, key).Bind(2, static_cast<std::int64_t>(index));
  if (!at->Step()) return std::nullopt;
  ValueEntry entry;
  entry.name = at->Text(0);
  entry.type = static_cast<std::uint32_t>(at->Integer(1));
  auto bytes = at->Blob(2);
  entry.data.assign(bytes.begin(), bytes.end());
  return entry;
}

// Does not set up the schema, so a RegistryStore must have opened the file before. The connection
// is separate because data_version does not move for commits made on the same connection.
ChangeLog::ChangeLog(const std::filesystem::path& file)
    : connection_(sqlite::OpenShared(file, "registry store", kWaitForLock)),
      dataVersion_(connection_, "PRAGMA data_version"),
      lastSequence_(connection_, "SELECT coalesce(max(seq), 0) FROM changes"),
      since_(connection_, "SELECT seq, path, name, data FROM changes WHERE seq > ?1 ORDER BY seq") {}

// Compare it only with earlier answers from this same object, since the number has no meaning
// across connections.
std::int64_t ChangeLog::DataVersion() {
  StatementUse version(dataVersion_);
  version->Step();
  return version->Integer(0);
}

// Gives 0 for an empty log, which ReadSince takes as "from the beginning".
std::int64_t ChangeLog::LastSequence() {
  StatementUse last(lastSequence_);
  last->Step();
  return last->Integer(0);
}

// Adds to `changes` without clearing it. `sequence` itself is excluded: with records 5, 6 and 8,
// passing 5 yields 6 and 8.
void ChangeLog::ReadSince(std::int64_t sequence, std::vector<ChangeRecord>& changes) {
  StatementUse since(since_);
  since->Bind(1, sequence);
  while (since->Step()) {
    ChangeRecord& change = changes.emplace_back();
    change.sequence = since->Integer(0);
    change.keyPath = since->Text(1);
    if (!since->IsNull(2)) change.valueName = std::u16string(since->Text(2));
    // Records written before the column was added hold NULL here and yield empty data.
    if (!since->IsNull(3)) {
      auto bytes = since->Blob(3);
      change.data.assign(bytes.begin(), bytes.end());
    }
  }
}

}  // namespace winreg::detail
