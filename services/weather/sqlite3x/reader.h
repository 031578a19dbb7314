// sqlite3x::reader: a cursor over the rows of a command.
//
// It borrows the command's statement: the command must outlive it. Several
// readers may be open on one command; the statement is reset only when the
// last of them closes. Destroying a reader closes it. Getters take a 0-based
// column index; one outside the statement's columns (negative included)
// throws std::out_of_range "index out of range". A closed reader throws
// database_error "reader is closed". One thread at a time; not copyable.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"

struct sqlite3_stmt;

namespace sqlite3x {

class command;

class reader {
 public:
  explicit reader(command& source);
  ~reader() { close(); }
  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;

  // True with a row ready, false at the end. A failed step throws the
  // connection's error and leaves the reader open.
  bool read();
  // Closing a closed reader does nothing.
  void close() noexcept;
  bool is_open() const noexcept { return m_command != nullptr; }

  std::int32_t get_int(int index) const;
  std::int64_t get_int64(int index) const;
  // A NULL column gives the empty string.
  BString get_string16(int index) const;

 private:
  // The statement after checking that the reader is open and the index valid.
  sqlite3_stmt* checked(int index) const;

  command* m_command;
};

}  // namespace sqlite3x
