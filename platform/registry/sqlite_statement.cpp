/*
 * Wraps SQLite's C calls so that failures become StoreError and handles are released by
 * destructors. A Connection opens the file and sets its journal and sync modes, and Statements are
 * prepared on it, bound, stepped and then reset. Bound text and blobs are not copied, and column
 * views point into SQLite's memory, so both depend on what happens between binding and reset.
 * WriteTransaction brackets several statements and rolls back unless Commit succeeded.
 */
#include "platform/registry/sqlite_statement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace winreg::detail {

namespace {

constexpr int kBusyWaitMs = 5000;

[[noreturn]] void Fail(sqlite3* db, const char* what) {
  throw StoreError(std::string("registry store: ") + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// SQLite's message, with the system's reason when a file operation failed.
std::string Reason(sqlite3* db) {
  // SQLite leaves the handle null when it cannot allocate one.
  if (!db) return "out of memory";
  std::string reason = sqlite3_errmsg(db);
  // The low byte is the primary code, so an extended code such as 266 (a failed read) still
  // matches SQLITE_IOERR, which is 10.
  const int primary = sqlite3_errcode(db) & 0xFF;
  const int error = sqlite3_system_errno(db);
  if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) && error != 0)
    reason += std::string(" (") + std::strerror(error) + ")";
  return reason;
}

// Creates a missing database file for its user only; an existing one is left as it is.
void CreateOwnerOnly(const std::filesystem::path& file) {
  // O_EXCL makes this fail on an existing file, which keeps its mode. Failures are ignored here:
  // the open that follows does not create files, so it reports a missing one.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

Connection::Connection(const std::filesystem::path& file) {
  CreateOwnerOnly(file);
  sqlite3* db = nullptr;
  int result = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  db_.reset(db);  // closed by the member even when this constructor throws
  if (result == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyWaitMs);
    result = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  }
  if (result != SQLITE_OK) throw StoreError("cannot open " + file.string() + ": " + Reason(db));
}

void Connection::Execute(const char* sql) {
  if (sqlite3_exec(Handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(Handle(), sql);
}

// If preparing fails, the destructor does not run, but SQLite has then left statement_ null and
// there is nothing to finalise.
Statement::Statement(const Connection& connection, const char* sql) : db_(connection.Handle()) {
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK)
    Fail(db_, sql);
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) Fail(db_, "bind");
  return *this;
}

Statement& Statement::Bind(int index, std::u16string_view text) {
  // A zero-length text must still bind as text, not as NULL.
  static const char16_t kEmpty[] = u"";
  const char16_t* data = text.empty() ? kEmpty : text.data();
  // The length is in bytes, so three UTF-16 units make 6. SQLITE_STATIC means no copy is made: the
  // text must stay alive and unchanged until the last Step.
  if (sqlite3_bind_text16(statement_, index, data, static_cast<int>(text.size() * 2), SQLITE_STATIC) != SQLITE_OK)
    Fail(db_, "bind");
  return *this;
}

Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
  // An empty span may have a null pointer, which sqlite3_bind_blob would store as NULL. The
  // zeroblob keeps it an empty blob.
  int result = bytes.empty() ? sqlite3_bind_zeroblob(statement_, index, 0)
                             : sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                                                 SQLITE_STATIC);
  if (result != SQLITE_OK) Fail(db_, "bind");
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) Fail(db_, "bind");
  return *this;
}

bool Statement::Step() {
  int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  Fail(db_, "step");
}

void Statement::Run() {
  // Resets even when Step throws, so the bindings made before Run are gone afterwards.
  StatementUse use(*this);
  Step();
}

void Statement::Reset() {
  // The result is ignored because it only repeats an error that Step has already thrown.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::Integer(int column) const { return sqlite3_column_int64(statement_, column); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

// The view lasts until the next Step or Reset, so copy what must outlive the row.
std::u16string_view Statement::Text(int column) const {
  const void* text = sqlite3_column_text16(statement_, column);
  int bytes = sqlite3_column_bytes16(statement_, column);
  if (!text) return {};
  return {static_cast<const char16_t*>(text), static_cast<std::size_t>(bytes) / 2};
}

std::span<const std::uint8_t> Statement::Blob(int column) const {
  const void* bytes = sqlite3_column_blob(statement_, column);
  int size = sqlite3_column_bytes(statement_, column);
  // SQLite returns null for an empty blob as well as for NULL. Use IsNull to tell them apart.
  if (!bytes) return {};
  return {static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(size)};
}

WriteTransaction::WriteTransaction(Connection& connection) : connection_(connection) {
  // IMMEDIATE takes the write lock at once, so what is read inside the transaction cannot be
  // changed by another writer before it commits.
  connection_.Execute("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
  // A destructor must not throw, so the result is dropped.
  if (!done_) sqlite3_exec(connection_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::Commit() {
  connection_.Execute("COMMIT");
  // Reached only if COMMIT succeeded. Otherwise Execute throws and the destructor rolls back.
  done_ = true;
}

}  // namespace winreg::detail
