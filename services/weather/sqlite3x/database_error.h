// sqlite3x::database_error: the one exception of the SQLite wrapper.
//
// Every SQLite failure becomes one of these, carrying SQLite's own message
// (UTF-8) or one of the wrapper's fixed texts ("unable to open database",
// "database is not open", "reader is closed"). A bad column index is not a
// database error: it throws std::out_of_range "index out of range".
#pragma once

#include <stdexcept>

namespace sqlite3x {

class connection;

class database_error : public std::runtime_error {
 public:
  explicit database_error(const char* message) : std::runtime_error(message) {}
  // The connection's last SQLite error text.
  explicit database_error(const connection& source);
};

}  // namespace sqlite3x
