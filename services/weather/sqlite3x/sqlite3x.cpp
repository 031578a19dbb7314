/*
 * Wraps SQLite's C calls in objects that release what they hold and turn a failed open, prepare,
 * bind or step into database_error. A connection holds the handle, a command compiles one
 * statement on it, and a reader steps that statement and reads its columns. Readers share the
 * statement through the count m_readers, so the order is bind, read, close, and the last close
 * resets the statement for the next round.
 */
#include <sqlite3.h>

#include <stdexcept>

#include "services/weather/sqlite3x/command.h"
#include "services/weather/sqlite3x/connection.h"
#include "services/weather/sqlite3x/database_error.h"
#include "services/weather/sqlite3x/reader.h"
#include "services/weather/sqlite3x/transaction.h"

namespace sqlite3x {

namespace {

constexpr const char* kNotOpen = "database is not open";

// The text of a BString for binding: never null, so an empty string binds ''.
const char16_t* BindableUnits(const BString& value) {
  const std::u16string_view units = value.view();
  return units.data() ? units.data() : u"";
}

}  // namespace

database_error::database_error(const connection& source) : std::runtime_error(sqlite3_errmsg(source.handle())) {}

// --- connection ---

connection::~connection() {
  if (m_db) sqlite3_close_v2(m_db);
}

void connection::open(const char16_t* path) {
  sqlite3* db = nullptr;
  const int result = sqlite3_open16(path, &db);
  adopt(result, db);
}

void connection::open_readonly(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  adopt(result, db);
}

void connection::adopt(int openResult, sqlite3* db) {
  // The new handle was opened before this call, so the old one goes even when that open failed.
  // Clearing m_db before the throw below keeps the destructor from closing the old handle twice.
  if (m_db) sqlite3_close_v2(m_db);
  m_db = nullptr;
  if (openResult != SQLITE_OK) {
    sqlite3_close_v2(db);  // SQLite hands out a handle even when opening fails
    throw database_error("unable to open database");
  }
  m_db = db;
}

void connection::close() {
  if (!m_db) return;
  if (sqlite3_close_v2(m_db) != SQLITE_OK) throw database_error(*this);
  m_db = nullptr;
}

sqlite3* connection::open_handle() const {
  if (!m_db) throw database_error(kNotOpen);
  return m_db;
}

void connection::set_busy_timeout(int milliseconds) {
  if (sqlite3_busy_timeout(open_handle(), milliseconds) != SQLITE_OK) throw database_error(*this);
}

void connection::execute(const char16_t* sql) { command(*this, sql).execute(); }

void connection::execute(const BString& sql) { command(*this, sql).execute(); }

// --- command ---

command::command(connection& owner, const char16_t* sql) : m_connection(owner) { prepare(sql, -1); }

command::command(connection& owner, const BString& sql) : m_connection(owner) {
  prepare(BindableUnits(sql), sql.length() * 2);
}

command::~command() { sqlite3_finalize(m_statement); }

void command::prepare(const void* sql, int bytes) {
  // A failed prepare leaves m_statement null, so nothing leaks although the destructor does not
  // run after a throwing constructor. Empty text succeeds with a null statement and 0 columns, and
  // checked() then rejects even index 0, because 0 > -1.
  if (sqlite3_prepare16(m_connection.open_handle(), sql, bytes, &m_statement, nullptr) != SQLITE_OK) fail();
  m_columns = m_statement ? sqlite3_column_count(m_statement) : 0;
}

void command::fail() const { throw database_error(m_connection); }

void command::bind(int index, std::int32_t value) { bind(index, static_cast<std::int64_t>(value)); }

void command::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) fail();
}

void command::bind(int index, const BString& value) {
  if (sqlite3_bind_text16(m_statement, index, BindableUnits(value), value.length() * 2, SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    fail();
  }
}

void command::execute() {
  reader rows(*this);
  rows.read();
}

calvane::optional<std::int64_t> command::execute_int64() {
  reader rows(*this);
  // No row gives an empty optional, while a row whose column 0 is NULL gives 0, which is how
  // SQLite reads NULL as an integer.
  if (!rows.read()) return {};
  return rows.get_int64(0);
}

// --- reader ---

reader::reader(command& source) : m_command(&source) { ++source.m_readers; }

bool reader::read() {
  if (!m_command) throw database_error("reader is closed");
  switch (sqlite3_step(m_command->m_statement)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default:
      // The legacy statement tells its own error only once reset.
      sqlite3_reset(m_command->m_statement);
      m_command->fail();
  }
}

void reader::close() noexcept {
  if (!m_command) return;
  // With two readers open, the first close takes the count from 2 to 1 and leaves the shared
  // cursor where it is; the second reaches 0 and resets it.
  if (--m_command->m_readers == 0) sqlite3_reset(m_command->m_statement);
  m_command = nullptr;
}

sqlite3_stmt* reader::checked(int index) const {
  if (!m_command) throw database_error("reader is closed");
  if (index < 0 || index > m_command->m_columns - 1) throw std::out_of_range("index out of range");
  return m_command->m_statement;
}

std::int32_t reader::get_int(int index) const { return sqlite3_column_int(checked(index), index); }

std::int64_t reader::get_int64(int index) const { return sqlite3_column_int64(checked(index), index); }

BString reader::get_string16(int index) const {
  sqlite3_stmt* statement = checked(index);
  // The text is fetched before its size because this call may convert the value to UTF-16, and the
  // size must be that of the converted form: 14 bytes are 7 units.
  const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(statement, index));
  if (!units) return BString();
  return BString(units, sqlite3_column_bytes16(statement, index) / 2);
}

// --- transaction ---

void transaction::begin() {
  m_connection.execute(u"begin;");
  m_open = true;
}

void transaction::commit() {
  // A commit that throws leaves m_open set, so the destructor still rolls back.
  m_connection.execute(u"commit;");
  m_open = false;
}

transaction::~transaction() {
  if (!m_open) return;
  m_open = false;
  try {
    m_connection.execute(u"rollback;");
  } catch (...) {
    // A failed rollback leaves nothing more to undo here.
  }
}

}  // namespace sqlite3x
