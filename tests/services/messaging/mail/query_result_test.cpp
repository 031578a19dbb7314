// MailQueryResult: a Select that follows the store's notifications.
#include "services/messaging/mail/mail_query_result.h"

#include <boost/make_shared.hpp>

#include "tests/services/messaging/mail/mail_fixture.h"

namespace mail_test {
namespace {

// Takes a live query result, changes the store through control_ and checks the rows and the
// recorded events once the UI thread has run. An arrival passes through three stages: the posted
// notification, a 500 ms timer that loads the message, and a posted check that inserts it if it
// matches. Deletes, moves and changes need only the posted notification. The database must stay
// open for as long as a result is to follow the store.
struct CollectionEvents {
  void Inserted(std::int32_t index, std::int32_t count) { inserted.emplace_back(index, count); }
  void Removed(std::int32_t index, std::int32_t count) { removed.emplace_back(index, count); }
  void Changed(std::int32_t index, std::int32_t count) { changed.emplace_back(index, count); }
  void Moved(const MessageID& id) { moved.emplace_back(id.Bytes().begin(), id.Bytes().end()); }
  std::vector<std::pair<std::int32_t, std::int32_t>> inserted, removed, changed;
  std::vector<mapi::EntryId> moved;
};

// Results are locals of the tests, so they are gone before events_, which their signals point to.
// All results of a test record into the same events_.
class QueryResultTest : public MailFixture {
 protected:
  // Every SMS in the inbox, newest first, with `where` (all when null).
  boost::intrusive_ptr<MailQueryResult> SelectNewestFirst(MailWhereCondition* where = nullptr) {
    // A second call replaces the database, and that ends the notifications of the results selected
    // earlier.
    database_ = Open();
    MailSortBy sort;
    sort.SORTBY(BString(u"DeliveryTime"), Descending);
    auto selected = database_->Select(where, &sort);
    boost::intrusive_ptr<MailQueryResult> result(static_cast<MailQueryResult*>(selected.get()));
    // Connected after Select has returned, so rows found by Select itself are not recorded; the
    // lists hold later changes only.
    result->ItemsInserted.ConnectMember(&events_, &CollectionEvents::Inserted);
    result->ItemsRemoved.ConnectMember(&events_, &CollectionEvents::Removed);
    result->ItemsChanged.ConnectMember(&events_, &CollectionEvents::Changed);
    result->OnMessageMoved.ConnectMember(&events_, &CollectionEvents::Moved);
    return result;
  }

  std::unique_ptr<MailDatabase> database_;
  CollectionEvents events_;
};

TEST_F(QueryResultTest, ANewMatchingSmsEntersAfterTheTimerAtItsSortPosition) {
  Sms(u"Ann", u"old", Ticks(2026, 1, 1));
  Sms(u"Ann", u"newest", Ticks(2026, 3, 1));
  auto where = Lumvik::database::MailWhereCondition();
  where.SetCondition(BString(u"Sender"), Equals, BString(u"Ann"));
  const auto result = SelectNewestFirst(&where);
  ASSERT_EQ(Subjects(*result), (std::vector<std::u16string>{u"newest", u"old"}));

  // February 1 lies between the two existing rows, so newest first puts this one at index 1.
  Sms(u"Ann", u"middle", Ticks(2026, 2, 1));
  Sms(u"Bob", u"no match", Ticks(2026, 2, 2));
  ui_.RunPending();  // the notification reaches the result
  // One millisecond short of the timer. The single millisecond added below then shows that the
  // limit is 500.
  Elapse(499);
  EXPECT_EQ(result->GetCount(), 2);
  clock_.Advance(std::chrono::milliseconds(1));
  // Pump without RunPending keeps the timer apart from the check it posts; Elapse would run both
  // and hide the stage in between.
  wintest::Pump();  // the timer loads the arrivals and posts their checks
  EXPECT_EQ(result->GetCount(), 2);
  ui_.RunPending();
  EXPECT_EQ(Subjects(*result), (std::vector<std::u16string>{u"newest", u"middle", u"old"}));
  // Index 1, one row. Bob's message went through the same stages without raising an event.
  EXPECT_EQ(events_.inserted, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}}));
  EXPECT_TRUE(log_.Has("1|Mail|Notification received: message created on the backend.\n"));
}

TEST_F(QueryResultTest, DeletesMovesOutAndMovesWithin) {
  const mapi::EntryId first = Sms(u"Ann", u"first", Ticks(2026, 3, 1));
  const mapi::EntryId second = Sms(u"Ann", u"second", Ticks(2026, 2, 1));
  const mapi::EntryId third = Sms(u"Ann", u"third", Ticks(2026, 1, 1));
  MailWhereCondition where;
  where.SetIncludeSentItems(true);
  const auto result = SelectNewestFirst(&where);

  control_.DeleteMessage(second);
  ui_.RunPending();
  EXPECT_EQ(Subjects(*result), (std::vector<std::u16string>{u"first", u"third"}));
  EXPECT_EQ(events_.removed, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}}));

  // A move gives the message a new entry ID, which the test needs to recognise the row afterwards.
  const mapi::EntryId moved = *control_.MoveMessage(first, SentItems());  // within the query
  ui_.RunPending();
  EXPECT_EQ(Subjects(*result), (std::vector<std::u16string>{u"first", u"third"}));
  // The row is reported as changed in place, not as removed and inserted; its delivery time, and
  // so its position, is the same.
  EXPECT_EQ(events_.changed, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}}));
  EXPECT_EQ(result->GetItem(0)->GetID().GetCount(), moved.size());
  EXPECT_TRUE(std::ranges::equal(result->GetItem(0)->GetID().Bytes(), moved));

  // Addressed by the new ID: the result has to have taken it over, or this notification would
  // match no row.
  control_.ChangeMessage(moved, {mapi::PropValue::Text(mapi::PR_SUBJECT_W, u"edited")});
  ui_.RunPending();
  EXPECT_EQ(result->GetItem(0)->GetSubject().view(), u"edited");  // re-read from its new id

  control_.MoveMessage(third, control_.Folder(sms_, FolderKind::DeletedItems));  // out of the query
  ui_.RunPending();
  EXPECT_EQ(Subjects(*result), std::vector<std::u16string>{u"edited"});
  // Both moves raise the event, including the one that took its message out of the list.
  EXPECT_EQ(events_.moved.size(), 2u);
}

TEST_F(QueryResultTest, AMessageThatFailsToLoadIsStillCheckedAfterFiveAttempts) {
  const auto result = SelectNewestFirst();
  Sms(u"Ann", u"late", Ticks(2026, 1, 1));
  ui_.RunPending();
  // Five failures use up the load attempts, so the message reaches the check unloaded and is read
  // there by a call that works.
  control_.FailNextCalls(5);  // each load attempt fails at its first call
  Elapse(500);
  EXPECT_EQ(Subjects(*result), std::vector<std::u16string>{u"late"});  // loaded again by the check
}

TEST_F(QueryResultTest, ConditionsOnTheLoadedMessage) {
  // Receiver with a number other than the own one: every inbox row waits for
  // its loaded message; a condition that throws there leaves the message out.
  Sms(u"Ann", u"one");
  // An inbox row cannot settle a Receiver other than the own number, so Select leaves the row out
  // at first and posts a check with the loaded message.
  auto where = MailWhereCondition();
  where.SetCondition(BString(u"Receiver"), Equals, BString(u"+1999"));
  where.Join(Or, boost::make_shared<MailWhereCondition>(MailWhereCondition()));
  auto throwing = boost::make_shared<MailWhereCondition>();
  throwing->SetCondition(BString(u"Nonsense"), Equals, BString(u"x"));
  where.Join(Or, throwing);
  const auto result = SelectNewestFirst(&where);
  EXPECT_EQ(result->GetCount(), 0);
  ui_.RunPending();
  // The match comes before the throwing condition is needed; had that one been evaluated, the
  // message would have been left out as in the second half.
  EXPECT_EQ(result->GetCount(), 1);  // the empty Or condition matches: checked later, inserted once
  EXPECT_EQ(events_.inserted.size(), 1u);

  MailWhereCondition onlyThrowing;
  onlyThrowing.SetCondition(BString(u"Receiver"), Equals, BString(u"+1999"));
  // Without the empty condition nothing matches earlier, so the evaluation reaches the one that
  // throws.
  onlyThrowing.Join(Or, throwing);
  const auto second = SelectNewestFirst(&onlyThrowing);
  ui_.RunPending();
  // The exception ends in the log and does not leave RunPending; it costs only the message being
  // checked.
  EXPECT_EQ(second->GetCount(), 0);
  EXPECT_TRUE(log_.Has("2|Mail|Checking a new message failed: Attempted to compare a non-string field to a string\n"));
}

TEST_F(QueryResultTest, NotificationsFromAnotherThreadArriveOnTheUiThread) {
  const auto result = SelectNewestFirst();
  control_.NotifyOnOwnThread(true);
  // The handler notes its thread. It runs inside RunPending on the test thread, so plain fields
  // are enough.
  struct Counter {
    void Created(const MessageID&) {
      ++count;
      thread = std::this_thread::get_id();
    }
    int count = 0;
    std::thread::id thread;
  } created;
  result->OnMessageCreated.ConnectMember(&created, &Counter::Created);
  const mapi::EntryId id = Sms(u"Ann", u"from afar");
  EXPECT_EQ(created.count, 0);  // posted, not fired on the notifying thread
  ui_.RunPending();
  EXPECT_EQ(created.count, 1);
  EXPECT_EQ(created.thread, std::this_thread::get_id());
  // The same message reported again still enters the list once.
  control_.RepeatCreated(id);
  ui_.RunPending();
  Elapse(500);
  // The earlier repeat arrives while the message still waits for the timer, this one when its row
  // is already in the list; neither may add a second row.
  control_.RepeatCreated(id);
  ui_.RunPending();
  Elapse(500);
  EXPECT_EQ(Subjects(*result), std::vector<std::u16string>{u"from afar"});
}

TEST_F(QueryResultTest, ResultsOutliveTheirDatabase) {
  Sms(u"Ann", u"before");
  const auto result = SelectNewestFirst();
  database_.reset();  // which ends its notifications
  Sms(u"Ann", u"after");
  ui_.RunPending();
  Elapse(500);
  // The row found before the reset stays readable without the database, while the later SMS is not
  // picked up.
  EXPECT_EQ(Subjects(*result), std::vector<std::u16string>{u"before"});
}

}  // namespace
}  // namespace mail_test
