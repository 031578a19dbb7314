// The stand-ins' one way to use SQLite: an owned connection, prepared
// statements with bound values, and write transactions.
//
// Every value reaches SQL through a bound parameter; binding copies it, so a
// temporary may be bound. Failures throw sqlite::Error, whose message starts
// with the name the connection was given ("<name>: <what>: <reason>").
// Threads: a connection and its statements belong to one thread at a time;
// the owner serialises them. Ownership: a Connection owns its handle and
// closes it when destroyed; a Statement owns its prepared statement and must
// not outlive its connection's handle. Texts and blobs read from a row stay
// valid until the statement steps, resets or ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

#include <sqlite3.h>

namespace sqlite {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates a missing database file readable and writable by its user only
// (SQLite gives its -wal and -shm files the same mode); an existing file is
// left as it is.
void CreateOwnerOnly(const std::filesystem::path& file);

// How a connection waits for a lock that another connection holds: SQLite's
// busy handler (wait_allowance.h), asked before each new try with the number
// of tries before; non-zero tries again. Without a handler, up to kBusyWait.
struct BusyWait {
  int (*handler)(void* context, int attempt) = nullptr;
  void* context = nullptr;
};

class Connection {
 public:
  // Opens `file`, which must exist, for reading and writing, with `wait`
  // for locks, then runs `setup` (pragmas; none when null). `name` (a
  // literal) names the store in error messages. When either fails this
  // throws Error("cannot open <file>: <reason>") and keeps no handle open.
  Connection(const std::filesystem::path& file, const char* name, const char* setup = nullptr, BusyWait wait = {});

  void Execute(const char* sql);
  std::int64_t LastInsertRowId() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int Changes() const;

 private:
  friend class Statement;
  friend class WriteTransaction;
  friend class ReadTransaction;
  struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
  };
  // Sets how the connection waits for locks: `wait_`, or no wait at all.
  void WaitForLocks(bool wait);

  const char* name_;
  BusyWait wait_;
  std::unique_ptr<sqlite3, Closer> db_;
};

// A database that several processes share: created for its user when missing,
// in WAL mode with full sync.
Connection OpenShared(const std::filesystem::path& file, const char* name, BusyWait wait = {});

class Statement {
 public:
  Statement(const Connection& connection, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::u16string_view text);  // an empty text binds as text, not NULL
  Statement& BindBlob(int index, std::span<const std::uint8_t> bytes);
  Statement& BindNull(int index);

  // True when a row is ready, false when done.
  bool Step();
  // Runs a statement that returns no rows and resets it, even when it fails.
  void Run();
  // Makes the statement ready for new bindings.
  void Reset();

  std::int64_t Integer(int column) const;
  bool IsNull(int column) const;
  std::u16string_view Text(int column) const;
  std::span<const std::uint8_t> Blob(int column) const;

 private:
  [[noreturn]] void Fail(const char* what) const;

  sqlite3* db_;
  const char* name_;
  sqlite3_stmt* statement_ = nullptr;
};

// Resets a statement when the scope ends, whatever happened.
class StatementUse {
 public:
  explicit StatementUse(Statement& statement) : statement_(statement) {}
  ~StatementUse() { statement_.Reset(); }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  Statement* operator->() { return &statement_; }
  Statement& operator*() { return statement_; }

 private:
  Statement& statement_;
};

// An immediate write transaction, rolled back unless committed.
class WriteTransaction {
 public:
  // Begins at once or throws Error when another connection holds the write
  // lock: for writes that may as well be left out (what only saves later
  // work), so that they never wait for another process.
  struct IfFree {};

  explicit WriteTransaction(Connection& connection);
  WriteTransaction(Connection& connection, IfFree);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void Commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

// A deferred transaction over a run of reads: they see one snapshot and take
// the file's locks once instead of once per statement. It ends when the scope
// ends.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& connection);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Connection& connection_;
};

}  // namespace sqlite
