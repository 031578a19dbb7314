/*
 * Turns SQLite result codes into Error and ties handles, statement resets and transaction ends to
 * object lifetimes. A Connection opens the file, installs its lock wait and only then runs the
 * setup, which may itself meet a lock. Statements and transactions work on that connection's
 * handle: a statement is bound, stepped, read and then reset, and a transaction begins in its
 * constructor and ends in its destructor. Destructors call SQLite directly and ignore the result,
 * because they must not throw.
 */
#include "platform/sqlite/sqlite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/sqlite/wait_allowance.h"

namespace sqlite {

namespace {

// WAL mode stays with the file, but the synchronous setting belongs to a connection, so each
// opening must run this.
constexpr char kSharedSetup[] = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL";

[[noreturn]] void Fail(sqlite3* db, const char* name, const char* what) {
  throw Error(std::string(name) + ": " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// SQLite's message, with the system's reason when a file operation failed.
std::string Reason(sqlite3* db) {
  if (!db) return "out of memory";
  std::string reason = sqlite3_errmsg(db);
  // The low byte of an extended code is its primary code: 266 (a failed read) & 0xFF gives 10,
  // SQLITE_IOERR.
  const int primary = sqlite3_errcode(db) & 0xFF;
  const int error = sqlite3_system_errno(db);
  if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) && error != 0)
    reason += std::string(" (") + std::strerror(error) + ")";
  return reason;
}

}  // namespace

void CreateOwnerOnly(const std::filesystem::path& file) {
  // O_EXCL makes the call fail on an existing file, so its mode and content stay. Other failures
  // surface in OpenShared's next step, since the connection opens without SQLITE_OPEN_CREATE.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

Connection::Connection(const std::filesystem::path& file, const char* name, const char* setup, BusyWait wait)
    : name_(name), wait_(wait) {
  sqlite3* db = nullptr;
  int result = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  db_.reset(db);  // closed by the member even when this constructor throws
  if (result == SQLITE_OK) {
    WaitForLocks(true);
    if (setup) result = sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
  }
  // Covers a failed open and a failed setup. The handle is still open here, so its message can be
  // read; db_ closes it during unwinding.
  if (result != SQLITE_OK) throw Error("cannot open " + file.string() + ": " + Reason(db));
}

// A connection has one busy handler, and each of these calls replaces it, the timeout included.
void Connection::WaitForLocks(bool wait) {
  if (!wait) {
    sqlite3_busy_handler(db_.get(), nullptr, nullptr);
  } else if (wait_.handler) {
    sqlite3_busy_handler(db_.get(), wait_.handler, wait_.context);
  } else {
    sqlite3_busy_timeout(db_.get(), static_cast<int>(kBusyWait.count()));
  }
}

void Connection::Execute(const char* sql) {
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_.get(), name_, sql);
}

std::int64_t Connection::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_.get()); }

int Connection::Changes() const { return sqlite3_changes(db_.get()); }

Connection OpenShared(const std::filesystem::path& file, const char* name, BusyWait wait) {
  CreateOwnerOnly(file);
  return Connection(file, name, kSharedSetup, wait);
}

// Copies the raw handle, not a reference to the Connection, so moving the Connection leaves the
// statement usable. On a failed prepare SQLite leaves statement_ null, so nothing leaks although
// the destructor does not run.
Statement::Statement(const Connection& connection, const char* sql)
    : db_(connection.db_.get()), name_(connection.name_) {
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) Fail(sql);
}

Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::Fail(const char* what) const { sqlite::Fail(db_, name_, what); }

Statement& Statement::Bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) Fail("bind");
  return *this;
}

Statement& Statement::Bind(int index, std::u16string_view text) {
  static const char16_t kEmpty[] = u"";
  // An empty view may carry a null pointer, which SQLite would bind as NULL.
  const char16_t* data = text.empty() ? kEmpty : text.data();
  // The length is in bytes: three UTF-16 units give 6.
  if (sqlite3_bind_text16(statement_, index, data, static_cast<int>(text.size() * 2), SQLITE_TRANSIENT) != SQLITE_OK)
    Fail("bind");
  return *this;
}

Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
  // As with texts, a null pointer would bind NULL; a zero-length zeroblob keeps an empty blob
  // distinct from it.
  int result = bytes.empty() ? sqlite3_bind_zeroblob(statement_, index, 0)
                             : sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                                                 SQLITE_TRANSIENT);
  if (result != SQLITE_OK) Fail("bind");
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) Fail("bind");
  return *this;
}

bool Statement::Step() {
  int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  Fail("step");
}

void Statement::Run() {
  StatementUse use(*this);
  while (Step()) {
  }
}

void Statement::Reset() {
  // sqlite3_reset repeats the error of the last step, which Step has already thrown, so its result
  // is ignored. It keeps the bindings, hence the separate clearing.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::Integer(int column) const { return sqlite3_column_int64(statement_, column); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::u16string_view Statement::Text(int column) const {
  const void* text = sqlite3_column_text16(statement_, column);
  // Asked after the text, so that it measures the UTF-16 form: 6 bytes make a view of 3 units. A
  // NULL column gives an empty view; IsNull tells the two apart.
  int bytes = sqlite3_column_bytes16(statement_, column);
  if (!text) return {};
  return {static_cast<const char16_t*>(text), static_cast<std::size_t>(bytes) / 2};
}

std::span<const std::uint8_t> Statement::Blob(int column) const {
  const void* bytes = sqlite3_column_blob(statement_, column);
  int size = sqlite3_column_bytes(statement_, column);
  if (!bytes) return {};
  return {static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(size)};
}

WriteTransaction::WriteTransaction(Connection& connection) : connection_(connection) {
  // Takes the write lock up front, so a wait or failure happens here and not midway through the
  // writes.
  connection_.Execute("BEGIN IMMEDIATE");
}

WriteTransaction::WriteTransaction(Connection& connection, IfFree) : connection_(connection) {
  connection_.WaitForLocks(false);
  // Execute would throw before waiting is switched back on, leaving the connection without it; the
  // result is therefore kept until afterwards.
  const int result = sqlite3_exec(connection_.db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  connection_.WaitForLocks(true);
  if (result != SQLITE_OK) Fail(connection_.db_.get(), connection_.name_, "BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
  if (!done_) sqlite3_exec(connection_.db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::Commit() {
  connection_.Execute("COMMIT");
  // Reached only when COMMIT succeeded; after a failure the destructor still rolls back.
  done_ = true;
}

ReadTransaction::ReadTransaction(Connection& connection) : connection_(connection) { connection_.Execute("BEGIN"); }

ReadTransaction::~ReadTransaction() { sqlite3_exec(connection_.db_.get(), "COMMIT", nullptr, nullptr, nullptr); }

}  // namespace sqlite
