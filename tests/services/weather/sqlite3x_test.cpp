/*
 * Runs the sqlite3x wrapper against a real SQLite file that is rebuilt for each test. The fixture
 * opens test.db in a fresh device root and fills table t with three rows, the second of which has
 * a NULL text. The tests drive connection, command, reader and transaction from there, and mostly
 * check lifetimes: readers of one command share its statement, and a transaction undoes its work
 * when it goes out of scope. Expected counts are worked out from those three rows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "services/weather/sqlite3x/command.h"
#include "services/weather/sqlite3x/connection.h"
#include "services/weather/sqlite3x/database_error.h"
#include "services/weather/sqlite3x/reader.h"
#include "services/weather/sqlite3x/transaction.h"
#include "tests/support/device_root.h"

namespace {

using sqlite3x::command;
using sqlite3x::connection;
using sqlite3x::database_error;
using sqlite3x::reader;

class Sqlite3xTest : public lumvik_test::DeviceRootTest {
 protected:
  // The base SetUp must come first: it creates the root that File() builds the database path on.
  void SetUp() override {
    lumvik_test::DeviceRootTest::SetUp();
    db_.open(File("test.db").c_str());
    db_.execute(u"create table t(x INTEGER, s TEXT);");
    db_.execute(u"insert into t values(1, 'one'), (2, NULL), (3, 'three');");
  }

  std::int64_t Count(const char16_t* sql) { return command(db_, sql).execute_int64().GetValue(); }

  connection db_;
};

// The message of what `action` throws, prefixed by the kind of exception.
std::string Thrown(const std::function<void()>& action) {
  // Only these two kinds are caught. Any other exception leaves Thrown and fails the test that
  // called it.
  try {
    action();
  } catch (const database_error& error) {
    return std::string("database_error: ") + error.what();
  } catch (const std::out_of_range& error) {
    return std::string("out_of_range: ") + error.what();
  }
  return "nothing";
}

TEST_F(Sqlite3xTest, FailuresThrowTheWrappersMessages) {
  // Never successfully opened: the first case below tries and fails, and the later "unopened"
  // cases rely on that failure leaving it closed.
  connection closed;
  command twoColumns(db_, u"select x, s from t order by x;");
  reader finished(twoColumns);
  // Closed before open takes its first step, so open starts from the first row of the shared
  // statement.
  finished.close();
  reader open(twoColumns);
  ASSERT_TRUE(open.read());

  // The cases run in table order and share the objects above by reference. The query has two
  // columns, so 0 and 1 are the valid indexes, while 2 and -1 are the nearest ones outside.
  const struct {
    const char* what;
    std::function<void()> action;
    std::string expected;
  } cases[] = {
      {"open in a missing folder", [&] { closed.open(File("missing/folder/x.db").c_str()); },
       "database_error: unable to open database"},
      {"busy timeout unopened", [&] { closed.set_busy_timeout(10); }, "database_error: database is not open"},
      {"execute unopened", [&] { closed.execute(u"select 1;"); }, "database_error: database is not open"},
      {"command unopened", [&] { command(closed, u"select 1;"); }, "database_error: database is not open"},
      {"read closed", [&] { finished.read(); }, "database_error: reader is closed"},
      {"getter closed", [&] { finished.get_int(0); }, "database_error: reader is closed"},
      {"index = column count", [&] { open.get_int(2); }, "out_of_range: index out of range"},
      {"negative index", [&] { open.get_string16(-1); }, "out_of_range: index out of range"},
      {"syntax", [&] { db_.execute(u"selec 1;"); }, "database_error: near \"selec\": syntax error"},
      {"bind index", [&] { command(db_, u"select ?;").bind(2, 1); }, "database_error: column index out of range"},
  };
  for (const auto& c : cases) EXPECT_EQ(Thrown(c.action), c.expected) << c.what;
  EXPECT_FALSE(closed.is_open());
}

TEST_F(Sqlite3xTest, ValuesCrossAsBound) {
  // Row 2 is the one whose s is NULL, so a single row shows both the bound values and a NULL
  // column.
  command select(db_, u"select ?, ?, ?, ? is null, s from t where x = 2;");
  select.bind(1, std::int32_t{-1});
  // 2 to the power 40 does not fit in 32 bits, so a bind or getter that narrowed the value would
  // show here.
  select.bind(2, std::int64_t{1} << 40);
  select.bind(3, BString(u"it's \"quoted\""));
  select.bind(4, BString());
  reader row(select);
  ASSERT_TRUE(row.read());
  EXPECT_EQ(row.get_int64(0), -1);  // sign-extended
  EXPECT_EQ(row.get_int64(1), std::int64_t{1} << 40);
  EXPECT_TRUE(row.get_string16(2) == u"it's \"quoted\"");
  EXPECT_EQ(row.get_int(3), 0) << "an empty string binds '', not NULL";
  EXPECT_EQ(row.get_string16(4).length(), 0) << "a NULL column reads as the empty string";
  EXPECT_FALSE(row.read());
}

TEST_F(Sqlite3xTest, ScalarQueries) {
  // No row at all leaves the result unengaged, whereas count(*) returns a row even when nothing
  // matches, so the next result is engaged with the value 0.
  EXPECT_FALSE(command(db_, u"select x from t where x > 10;").execute_int64().engaged);
  const auto count = command(db_, u"select count(*) from t where x > 10;").execute_int64();
  EXPECT_TRUE(count.engaged);
  EXPECT_EQ(count.value, 0);
  EXPECT_EQ(command(db_, u"").column_count(), 0);
}

TEST_F(Sqlite3xTest, TheStatementResetsOnlyWhenTheLastReaderCloses) {
  command select(db_, u"select x from t order by x;");
  reader first(select);
  ASSERT_TRUE(first.read());
  EXPECT_EQ(first.get_int(0), 1);
  // Shares the statement with first, which already stands on row 1, so the first read here moves
  // on to row 2.
  reader second(select);
  ASSERT_TRUE(second.read());
  EXPECT_EQ(second.get_int(0), 2);  // the same statement, stepping on
  first.close();
  first.close();  // closing twice changes nothing
  ASSERT_TRUE(second.read());
  EXPECT_EQ(second.get_int(0), 3);
  second.close();

  reader again(select);
  ASSERT_TRUE(again.read());
  EXPECT_EQ(again.get_int(0), 1) << "the last close reset the statement";
}

TEST_F(Sqlite3xTest, CommandsRunAgainAfterTheirReaderCloses) {
  command insert(db_, u"insert into t(x) values(?);");
  for (std::int32_t x = 10; x < 13; ++x) {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the second
    // round works only if execute left the statement reset.
    insert.bind(1, x);
    insert.execute();
  }
  EXPECT_EQ(Count(u"select count(*) from t where x >= 10;"), 3);
}

TEST_F(Sqlite3xTest, TransactionsRollBackUnlessCommitted) {
  {
    // The inner scope ends the transaction's life without a commit, so the deleted rows must be
    // back when Count runs.
    sqlite3x::transaction uncommitted(db_);
    uncommitted.begin();
    db_.execute(u"delete from t;");
  }
  EXPECT_EQ(Count(u"select count(*) from t;"), 3);
  {
    sqlite3x::transaction committed(db_);
    committed.begin();
    db_.execute(u"delete from t where x = 1;");
    committed.commit();
  }
  EXPECT_EQ(Count(u"select count(*) from t;"), 2);
  {
    sqlite3x::transaction endedElsewhere(db_);
    endedElsewhere.begin();
    // Ends the transaction in SQL, behind the wrapper's back. The delete of row 1 above stays
    // committed, so the count is still 2.
    db_.execute(u"commit;");
  }  // its rollback fails, and nothing escapes
  EXPECT_EQ(Count(u"select count(*) from t;"), 2);
}

TEST_F(Sqlite3xTest, AFailedStepCarriesSQLitesMessageAndLeavesTheReaderOpen) {
  // The trigger makes the insert fail while it is being stepped, not when it is prepared, so the
  // error has to come out of read().
  db_.execute(u"create trigger refuse before insert on t when new.x = 99 begin select raise(abort, 'refused'); end;");
  command insert(db_, u"insert into t(x) values(99);");
  reader step(insert);
  EXPECT_EQ(Thrown([&] { step.read(); }), "database_error: refused");
  EXPECT_TRUE(step.is_open());
}

TEST_F(Sqlite3xTest, ClosingWithALiveStatementReleasesTheHandleWhenItEnds) {
  // A plain close would answer "busy" here and keep the handle for ever
  // (the leak check of the sanitizer build sees it).
  connection other;
  // A second connection to the file db_ already has open, so that closing it leaves the fixture's
  // own connection alone.
  other.open(File("test.db").c_str());
  command alive(other, u"select x from t;");
  reader row(alive);
  ASSERT_TRUE(row.read());
  // Closes while row and alive still hold the statement. Locals are destroyed in reverse order, so
  // both end before other does.
  EXPECT_NO_THROW(other.close());
  EXPECT_FALSE(other.is_open());
}

}  // namespace
