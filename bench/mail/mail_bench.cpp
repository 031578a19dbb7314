// A mail Select over 5,000 inbox messages (one sender's, newest first)
// against the same rows read straight from the messaging store's SQLite file.

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/common/ratio_reporter.h"

#include "platform/device/device_path.h"
#include "platform/mapi/test_control.h"
#include "services/messaging/mail/mail_database.h"
#include "services/messaging/mail/mail_query_result.h"
#include "services/messaging/mail/mail_where_condition.h"

namespace {

using namespace Lumvik::database;

// Fills a messaging store with generated messages and times the same filtered, sorted query
// through the mail database classes and through hand-written SQL. The fill happens once, when the
// first benchmark asks for the shared root, and stays outside the timed loops. It goes straight
// into the store's SQLite file, so the store is created first, then filled, and reopened last.
// Both queries check the number of rows they get, which ties them to the sender pattern used in
// the fill.
constexpr int kMessages = 5'000;
constexpr int kSenders = 10;
constexpr std::int64_t kInbox = 2;  // the first folder of the first store

void Run(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// A device root whose store "SMS" holds the messages, written in one
// transaction before the messaging store opens it.
struct BenchRoot {
  BenchRoot() {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/lumvik-mail-bench-XXXXXX";
    root = mkdtemp(pattern);
    device::SetRoot(root);
    {
      // The inserts below rely on tables that this code does not create, so the store has to be
      // set up first. The inner block ends the control's life before the file is opened directly.
      mapi::testing::Control control;
      control.AddStore(u"SMS");  // store 1, folders 2 to 5
    }
    file = root / "messaging.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // One transaction spans all 5,000 messages and their 40,000 property rows; otherwise SQLite
    // would commit after each insert.
    Run(db, "BEGIN;");
    sqlite3_stmt* message = nullptr;
    sqlite3_stmt* prop = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO messages(id, folder) VALUES(?, ?)", -1, &message, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO props(message, recipient, tag, value) VALUES(?, 0, ?, ?)", -1, &prop, nullptr);
    // Writes one property row. The callback binds only the third parameter, so text and numbers
    // can share the statement, and the reset makes it ready for the next row.
    const auto put = [&](int id, std::int64_t tag, auto bind) {
      sqlite3_bind_int(prop, 1, id);
      sqlite3_bind_int64(prop, 2, tag);
      bind(prop);
      sqlite3_step(prop);
      sqlite3_reset(prop);
    };
    for (int i = 0; i < kMessages; ++i) {
      const int id = 100 + i;
      sqlite3_bind_int(message, 1, id);
      sqlite3_bind_int64(message, 2, kInbox);
      sqlite3_step(message);
      sqlite3_reset(message);
      // A single character holds the number, which works for up to ten senders: i = 13 gives
      // "Sender3".
      const std::u16string sender = u"Sender" + std::u16string(1, static_cast<char16_t>(u'0' + i % kSenders));
      const std::u16string subject = u"Message text " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
      const auto text = [](const std::u16string& value) {
        return [value](sqlite3_stmt* s) {
          // The length is in bytes, 14 for "Sender3". SQLite must take its own copy because the
          // captured string is gone once put returns, while the binding stays until it is
          // replaced.
          sqlite3_bind_text16(s, 3, value.data(), int(value.size() * 2), SQLITE_TRANSIENT);
        };
      };
      const auto number = [](std::int64_t value) {
        return [value](sqlite3_stmt* s) { sqlite3_bind_int64(s, 3, value); };
      };
      put(id, mapi::PR_SENDER_NAME_W, text(sender));
      put(id, mapi::PR_SENDER_EMAIL_ADDRESS_W, text(sender));
      put(id, mapi::PR_SUBJECT_W, text(subject));
      // Each message gets a later time than the one before, so sorting by it has no ties.
      put(id, mapi::PR_MESSAGE_DELIVERY_TIME, number(133000000000000000LL + i * 600000000LL));
      put(id, mapi::PR_CONTENT_LENGTH, number(subject.size() * 2));
      put(id, mapi::PR_MESSAGE_CLASS_W, text(u"IPM.SMStext"));
      put(id, mapi::PR_MESSAGE_FLAGS, number(0));
      put(id, mapi::PR_MSG_STATUS, number(0));
    }
    // Both statements are finalized before the close, since sqlite3_close refuses a connection
    // that still has open statements.
    sqlite3_finalize(message);
    sqlite3_finalize(prop);
    Run(db, "COMMIT;");
    sqlite3_close(db);
    // Comes after the commit and the close, so the reopened store finds the finished rows.
    mapi::testing::Control::Reopen();
  }
  ~BenchRoot() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  std::filesystem::path file;
};

BenchRoot& Root() {
  static BenchRoot root;
  return root;
}

void Select_MailDatabase(benchmark::State& state) {
  // Called for its effect: it sets the device root and fills the store before the database object
  // is made.
  Root();
  MailDatabase database(BString(u"SMS"), nullptr);
  MailWhereCondition where;
  where.SetCondition(BString(u"Sender"), Equals, BString(u"Sender3"));
  MailSortBy sort;
  sort.SORTBY(BString(u"DeliveryTime"), Descending);
  for (auto _ : state) {
    const auto result = database.Select(&where, &sort);
    // One message in ten has i % 10 equal to 3, so 500 rows are expected.
    if (result->GetCount() != kMessages / kSenders) state.SkipWithError("wrong count");
  }
}

void Select_RawSqlite(benchmark::State& state) {
  Root();
  sqlite3* db = nullptr;
  sqlite3_open(Root().file.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  // Properties are stored one per row, so each one needed takes its own join: s supplies the
  // sender to filter on, t the delivery time to sort by.
  sqlite3_prepare_v2(db,
                     "SELECT m.id, s.value, t.value FROM messages m"
                     " JOIN props s ON s.message = m.id AND s.recipient = 0 AND s.tag = ?2"
                     " JOIN props t ON t.message = m.id AND t.recipient = 0 AND t.tag = ?3"
                     " WHERE m.folder = ?1 AND s.value = 'Sender3' ORDER BY t.value DESC",
                     -1, &statement, nullptr);
  sqlite3_bind_int64(statement, 1, kInbox);
  sqlite3_bind_int64(statement, 2, mapi::PR_SENDER_NAME_W);
  sqlite3_bind_int64(statement, 3, mapi::PR_MESSAGE_DELIVERY_TIME);
  for (auto _ : state) {
    int count = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++count;
    // A reset rewinds the statement but keeps its bindings, which is why they are set only once,
    // before the loop.
    sqlite3_reset(statement);
    if (count != kMessages / kSenders) state.SkipWithError("wrong count");
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

BENCHMARK(Select_MailDatabase);
BENCHMARK(Select_RawSqlite);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv,
      {
          {"Select of 5,000 messages: mail database / raw SQLite", "Select_MailDatabase", "Select_RawSqlite"},
      });
}
