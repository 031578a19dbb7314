// A thin owner of SQLite connections and prepared statements for the registry.
//
// Every value reaches SQL through a bound parameter. Failures throw
// StoreError. A Connection and its statements belong to one thread at a time
// (the owner serialises them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace winreg::detail {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Connection {
 public:
  // Opens the database in WAL mode with full sync and a busy wait, so that
  // several processes can share it. A missing file is created readable and
  // writable by its user only; SQLite gives its -wal and -shm files the same
  // mode. A file that cannot be opened or is not a database throws StoreError
  // ("cannot open <file>: <reason>") and keeps no handle open.
  explicit Connection(const std::filesystem::path& file);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* Handle() const { return db_.get(); }
  void Execute(const char* sql);

 private:
  struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Closer> db_;
};

class Statement {
 public:
  Statement(const Connection& connection, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::u16string_view text);
  Statement& BindBlob(int index, std::span<const std::uint8_t> bytes);
  Statement& BindNull(int index);

  // True when a row is ready, false when done.
  bool Step();
  // Runs a statement that returns no rows and resets it.
  void Run();
  // Makes the statement ready for new bindings.
  void Reset();

  std::int64_t Integer(int column) const;
  bool IsNull(int column) const;
  std::u16string_view Text(int column) const;
  std::span<const std::uint8_t> Blob(int column) const;

 private:
  sqlite3* db_;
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

 private:
  Statement& statement_;
};

// An immediate write transaction, rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Connection& connection);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void Commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

}  // namespace winreg::detail
