// The stand-ins' SQLite layer: what a failed step leaves behind, transactions
// that end without a commit, and bound values that outlive their source.

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>

#include "platform/sqlite/sqlite.h"

using ::testing::StartsWith;

namespace {

class SqliteLayer : public ::testing::Test {
 protected:
  SqliteLayer() { connection_.Execute("CREATE TABLE names(name TEXT NOT NULL UNIQUE)"); }

  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    sqlite::Statement select(connection_, "SELECT name FROM names ORDER BY rowid");
    while (select.Step()) names.emplace_back(select.Text(0));
    return names;
  }

  // UTF-16 like edb's volumes: a bound UTF-16 text is then kept as it is, not converted.
  sqlite::Connection connection_{":memory:", "test store", "PRAGMA encoding = 'UTF-16le'"};
};

// What a failing Run throws.
std::string FailureOf(sqlite::Statement& statement) {
  try {
    statement.Run();
  } catch (const sqlite::Error& error) {
    return error.what();
  }
  return "no failure";
}

TEST_F(SqliteLayer, FailedRunThrowsTheNamedReasonAndLeavesTheStatementReusable) {
  sqlite::Statement insert(connection_, "INSERT INTO names(name) VALUES(?1)");
  insert.Bind(1, std::u16string_view(u"first")).Run();
  EXPECT_THAT(FailureOf(insert.Bind(1, std::u16string_view(u"first"))),
              StartsWith("test store: step: UNIQUE constraint failed"));
  // Reset with its bindings cleared: the parameter is NULL now, which the column refuses.
  EXPECT_THAT(FailureOf(insert), StartsWith("test store: step: NOT NULL constraint failed"));
  insert.Bind(1, std::u16string_view(u"second")).Run();
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"first", u"second"}));
}

TEST_F(SqliteLayer, WriteTransactionKeepsItsRowsOnlyWhenCommitted) {
  sqlite::Statement insert(connection_, "INSERT INTO names(name) VALUES(?1)");
  {
    sqlite::WriteTransaction transaction(connection_);
    insert.Bind(1, std::u16string_view(u"dropped")).Run();
  }
  try {
    sqlite::WriteTransaction transaction(connection_);
    insert.Bind(1, std::u16string_view(u"also dropped")).Run();
    insert.Bind(1, std::u16string_view(u"also dropped")).Run();  // fails: the scope ends by the exception
    transaction.Commit();
  } catch (const sqlite::Error&) {
  }
  {
    sqlite::WriteTransaction transaction(connection_);
    insert.Bind(1, std::u16string_view(u"kept")).Run();
    transaction.Commit();
  }
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"kept"});
}

TEST_F(SqliteLayer, BoundValuesAreCopiesAndEmptyOnesKeepTheirType) {
  sqlite::Statement echo(connection_, "SELECT ?1, typeof(?1), ?2, typeof(?2), typeof(?3)");
  echo.Bind(1, std::u16string_view(std::u16string(40, u'x')))
      .BindBlob(2, std::vector<std::uint8_t>{1, 2, 3})
      .Bind(3, std::u16string_view());
  ASSERT_TRUE(echo.Step());  // the temporaries above are gone by now
  EXPECT_EQ(echo.Text(0), std::u16string(40, u'x'));
  EXPECT_EQ(echo.Text(1), u"text");
  auto blob = echo.Blob(2);
  EXPECT_EQ(std::vector<std::uint8_t>(blob.begin(), blob.end()), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(echo.Text(3), u"blob");
  EXPECT_EQ(echo.Text(4), u"text");
  echo.Reset();

  echo.BindBlob(2, {});
  ASSERT_TRUE(echo.Step());
  EXPECT_EQ(echo.Text(1), u"null");  // cleared by the reset
  EXPECT_EQ(echo.Text(3), u"blob");  // an empty blob is not NULL
}

// Counts the tries a connection's busy handler is asked about and refuses each.
int CountAndRefuse(void* asked, int) {
  ++*static_cast<int*>(asked);
  return 0;
}

TEST(SqliteLocks, AnIfFreeWriteFailsAtOnceWhileAnotherConnectionWritesAndLeavesTheWaitInPlace) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("sqlite_locks_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    sqlite::Connection holder = sqlite::OpenShared(folder / "shared.db", "holder");
    int asked = 0;
    sqlite::Connection other = sqlite::OpenShared(folder / "shared.db", "other", {CountAndRefuse, &asked});
    sqlite::WriteTransaction held(holder);

    EXPECT_THROW(sqlite::WriteTransaction(other, sqlite::WriteTransaction::IfFree{}), sqlite::Error);
    EXPECT_EQ(asked, 0) << "it asked to wait";
    EXPECT_THROW(sqlite::WriteTransaction{other}, sqlite::Error);
    EXPECT_GT(asked, 0) << "a plain write no longer waits";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
