// sqlite3x::connection: one SQLite database handle.
//
// The owner opens it; a null handle means "not open". SQL text is UTF-16
// (BString or NUL-terminated char16_t). Closing uses sqlite3_close_v2, so a
// handle whose statements are still alive is released once they finalize
// instead of leaking. Destroying an open connection closes it. Used on one
// thread at a time (the UI thread); not copyable.
#pragma once

#include <filesystem>

#include "foundation/string/bstring.h"

struct sqlite3;

namespace sqlite3x {

class connection {
 public:
  connection() = default;
  ~connection();
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  // Opens (or creates, in UTF-16 encoding) the file; an open handle is closed
  // first. Throws database_error "unable to open database" and keeps no handle.
  void open(const char16_t* path);
  // Opens an existing file for reading only: a missing file throws the same
  // error and is not created.
  void open_readonly(const std::filesystem::path& path);
  // Closes an open handle; nothing when none is open. A failing close throws
  // the connection's error and keeps the handle.
  void close();
  bool is_open() const noexcept { return m_db != nullptr; }

  // Throws "database is not open" without a handle.
  void set_busy_timeout(int milliseconds);
  // Runs a statement that returns no rows ("begin;", schema statements).
  void execute(const char16_t* sql);
  void execute(const BString& sql);

  // The handle, or null; for registering functions and collations.
  sqlite3* handle() const noexcept { return m_db; }
  // Throws "database is not open" without a handle.
  sqlite3* open_handle() const;

 private:
  // Closes the old handle, then keeps `db` or throws for a failed open.
  void adopt(int openResult, sqlite3* db);

  sqlite3* m_db = nullptr;
};

}  // namespace sqlite3x
