// sqlite3x::command: one prepared statement on a connection.
//
// The connection must outlive the command (it is referenced, never owned).
// Parameters are bound by 1-based index; text is copied by SQLite at once.
// Rows are read through sqlite3x::reader, which borrows the statement; when
// the last open reader closes, the statement is reset so that the command can
// be bound and run again. Destroying the command finalizes the statement.
// Every SQLite failure throws database_error. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"
#include "foundation/string/optional.h"

struct sqlite3_stmt;

namespace sqlite3x {

class connection;

class command {
 public:
  // An empty text prepares no statement (0 columns). Throws "database is not
  // open" on a closed connection.
  command(connection& owner, const char16_t* sql);
  command(connection& owner, const BString& sql);
  ~command();
  command(const command&) = delete;
  command& operator=(const command&) = delete;

  void bind(int index, std::int32_t value);  // sign-extended to 64 bits
  void bind(int index, std::int64_t value);
  void bind(int index, const BString& value);  // the empty string binds '', never NULL

  // Reads once (a row or the end) and resets.
  void execute();
  // Column 0 of the first row, or nothing when there is no row.
  calvane::optional<std::int64_t> execute_int64();

  int column_count() const noexcept { return m_columns; }

 private:
  friend class reader;

  void prepare(const void* sql, int bytes);
  [[noreturn]] void fail() const;

  connection& m_connection;
  sqlite3_stmt* m_statement = nullptr;
  std::int32_t m_readers = 0;
  std::int32_t m_columns = 0;
};

}  // namespace sqlite3x
