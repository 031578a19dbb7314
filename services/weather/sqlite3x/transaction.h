// sqlite3x::transaction: "begin;" ... "commit;" on a connection, rolled back
// when the object goes without a commit (an exception leaving the scope).
//
// The rollback in the destructor swallows its own failure, so the destructor
// never throws. The connection must outlive the transaction.
#pragma once

namespace sqlite3x {

class connection;

class transaction {
 public:
  explicit transaction(connection& owner) : m_connection(owner) {}
  ~transaction();
  transaction(const transaction&) = delete;
  transaction& operator=(const transaction&) = delete;

  void begin();
  void commit();

 private:
  connection& m_connection;
  bool m_open = false;
};

}  // namespace sqlite3x
