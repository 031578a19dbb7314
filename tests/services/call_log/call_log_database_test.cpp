#include "services/call_log/call_log_database.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/edb/test_control.h"
#include "services/call_log/call_log_where_condition.h"
#include "services/contacts/poom_where_condition.h"
#include "services/database/exception.h"
#include "tests/support/call_log_fixture.h"
#include "tests/support/time_zone.h"

namespace {

using namespace Lumvik::database;
using phone::testing::CallLogCall;

// Takes a long because the filter value needs that overload of SetCondition; the string, date and
// bool overloads throw.
CallLogWhereCondition Filter(long value) {
  CallLogWhereCondition condition;
  condition.SetCondition(BString(u"Filter"), Equals, value);
  return condition;
}

// The record must not be null. The text is copied, so the string stays valid after the record is
// gone.
std::u16string NumberOf(CallLogContact* record) { return std::u16string(record->GetNumber().value.view()); }

class CallLogDatabaseTest : public CallLogFixture {
 protected:
  // Twenty calls a minute apart; the call starting at minute i is missed,
  // incoming or outgoing as i % 3 is 0, 1 or 2, with the number "555-01" and i.
  void AddTwentyCalls() {
    for (int i = 0; i < 20; ++i) {
      // Builds two digits by hand, so minute 7 gives "555-0107" and minute 18 gives "555-0118".
      const std::u16string number = u"555-01" + std::u16string{char16_t(u'0' + i / 10), char16_t(u'0' + i % 10)};
      const std::int64_t start = i * 60;
      calls_.Add(i % 3 == 0   ? Calls::Missed(number, start)
                 : i % 3 == 1 ? Calls::Incoming(number, start, 30)
                              : Calls::Outgoing(number, start, 30));
    }
  }

  // The select's error, which must be a Lumvik::Exception.
  static std::pair<std::u16string, int> SelectError(CallLogDatabase& database) {
    // An exception of another type is not caught here and fails the calling test.
    try {
      database.Select(nullptr, nullptr);
    } catch (const Lumvik::Exception& error) {
      EXPECT_EQ(error.GetFunction(), BString(u"Lumvik::database::CallLogDatabase::Select"));
      return {std::u16string(error.GetMessage().view()), error.GetLine()};
    }
    // Matches none of the expected pairs, so a Select that does not throw shows up as a readable
    // mismatch.
    return {u"no error", 0};
  }

  // Reads the stored records directly, so what a deletion did can be seen without relying on
  // Select.
  static std::vector<edb::testing::Record> StoredCalls() {
    return edb::testing::TestControl::Records(u"\\pim.vol", u"clog.db");
  }
};

TEST_F(CallLogDatabaseTest, FiltersAndLimitsTheEntriesReadNewestFirst) {
  AddTwentyCalls();
  // Of the minutes 0 to 19, seven are divisible by 3 (0 to 18), seven leave 1 (1 to 19) and six
  // leave 2 (2 to 17), which gives the counts for the three kinds.
  struct Case {
    std::uint32_t limit;
    std::optional<long> filter;
    int expectedCount;
  } cases[] = {
      {5, CallLogWhereCondition::Missed, 2},  // the cap counts calls read: minutes 19..15 hold two missed
      {0, std::nullopt, 20},                  // no cap, no condition: every call
      {25, std::nullopt, 20},                 // a cap above the log's size
      {20, CallLogWhereCondition::All, 20},
      {0, CallLogWhereCondition::Missed, 7},
      {0, CallLogWhereCondition::Incoming, 7},
      {0, CallLogWhereCondition::Outgoing, 6},
      {0, 7, 0},  // an unknown filter keeps nothing
  };
  for (const Case& c : cases) {
    CallLogDatabase database;
    database.SetLastNumberOfCalls(c.limit);
    // Declared outside the if, because Select gets a pointer to it; without a filter that pointer
    // is null.
    std::optional<CallLogWhereCondition> condition;
    if (c.filter) condition = Filter(*c.filter);
    const auto result = database.Select(condition ? &*condition : nullptr, nullptr);
    EXPECT_EQ(result->GetCount(), c.expectedCount) << c.limit << " " << c.filter.value_or(-1);
  }
  CallLogDatabase database;
  database.SetLastNumberOfCalls(5);
  CallLogWhereCondition missed = Filter(CallLogWhereCondition::Missed);
  const auto result = database.Select(&missed, nullptr);
  ASSERT_EQ(result->GetCount(), 2);
  // The cap reads minutes 19 to 15, of which 18 and 15 are missed, and the newer one comes first.
  EXPECT_EQ(NumberOf(result->GetItem(0)), u"555-0118");
  EXPECT_EQ(NumberOf(result->GetItem(1)), u"555-0115");
  // An index just past the end gives null and does not throw.
  EXPECT_EQ(result->GetItem(2), nullptr);
  EXPECT_EQ(calls_.OpenLogs(), 0);
}

TEST_F(CallLogDatabaseTest, RecordsCarryTheEntryAndTheContactOfTheirNumber) {
  // Written differently from the number of the outgoing call below; the two must match in spite of
  // the punctuation and the country code.
  AddContact(u"Ann", u"+1 (425) 555-0101");
  phone::LoggedCall unknownCaller = Calls::Roaming(Calls::Incoming(u"555-0199", 0, 45));
  unknownCaller.name = u"Caller";
  unknownCaller.note = u"note";
  calls_.Add(unknownCaller);
  calls_.Add(Calls::Outgoing(u"425.555.0101", 60, 10));
  phone::LoggedCall withheld = Calls::Missed(u"", 120);
  // Removes the number altogether, which differs from an empty one: the record must report that it
  // has none.
  withheld.number.reset();
  calls_.Add(withheld);
  // Taken after the calls are added, so only texts allocated by the query can raise the count. The
  // inner block then ends the result's life before the count is compared again.
  const int textsBefore = calls_.LiveTexts();
  {
    CallLogDatabase database;
    const auto result = database.Select(nullptr, nullptr);
    ASSERT_EQ(result->GetCount(), 3);

    // The start times are 0, 60 and 120, and the newest comes first, so the items appear in the
    // reverse of the order they were added.
    CallLogContact& noNumber = *result->GetItem(0);
    EXPECT_TRUE(noNumber.IOMMissedCall());
    EXPECT_FALSE(noNumber.GetNumber());
    EXPECT_FALSE(noNumber.GetPoomContact());
    EXPECT_FALSE(noNumber.GetConnected() || noNumber.GetOutgoing() || noNumber.GetEnded());

    CallLogContact& ann = *result->GetItem(1);
    EXPECT_TRUE(ann.IOMOutgoingCall());
    EXPECT_TRUE(ann.GetOutgoing() && ann.GetConnected() && ann.GetEnded());
    EXPECT_FALSE(ann.GetRoaming());
    ASSERT_TRUE(ann.GetPoomContact());
    EXPECT_EQ(ann.GetPoomContact().value->GetFirstName().value, BString(u"Ann"));

    CallLogContact& stranger = *result->GetItem(2);
    EXPECT_TRUE(stranger.IOMIncomingCall());
    EXPECT_TRUE(stranger.GetRoaming());
    EXPECT_FALSE(stranger.GetPoomContact());
    EXPECT_EQ(stranger.GetName().value, BString(u"Caller"));
    EXPECT_EQ(stranger.GetNote().value, BString(u"note"));
    EXPECT_FALSE(stranger.GetNameType());
    // Shows that the records do hold texts while the result lives; without it the final comparison
    // would also pass if none were ever counted.
    EXPECT_GT(calls_.LiveTexts(), textsBefore);
  }
  EXPECT_EQ(calls_.LiveTexts(), textsBefore);  // the records freed their texts with their result
}

TEST_F(CallLogDatabaseTest, RecordsOutliveTheirResultInAnotherOne) {
  calls_.Add(Calls::Missed(u"555-0100", 0));
  CallLogDatabase database;
  boost::intrusive_ptr<CallLogQueryResult> other(new CallLogQueryResult);
  {
    const auto result = database.Select(nullptr, nullptr);
    // Shares ownership of the record, so it survives when the first result is destroyed at the end
    // of this block.
    other->Append(result->ShareItem(0));
  }
  ASSERT_EQ(other->GetCount(), 1);
  EXPECT_EQ(NumberOf(other->GetItem(0)), u"555-0100");
}

TEST_F(CallLogDatabaseTest, TimesAreLocalAndAZeroStartIsNoTime) {
  // In a POSIX zone string the sign is reversed: -2 means east of UTC, so local time is two hours
  // later.
  const TimeZone zone("XST-2");  // two hours ahead of UTC
  phone::LoggedCall call = Calls::Incoming(u"555-0100", 3 * 3600 + 120, 90);
  // Cleared after the call was built, so the end time computed from the original start stays in
  // place.
  call.start = {};
  calls_.Add(call);
  CallLogDatabase database;
  const auto result = database.Select(nullptr, nullptr);
  ASSERT_EQ(result->GetCount(), 1);
  const winlocale::SYSTEMTIME start = result->GetItem(0)->GetStartTime().GetSystemTime();
  // The fields are unsigned, so a sum of 0 means that every one of them is 0.
  EXPECT_EQ(start.wYear + start.wMonth + start.wDay + start.wHour + start.wMinute + start.wSecond, 0);
  // The start of 3 h 2 min plus 90 s ends at 03:03:30 UTC, which is 05:03:30 in this zone.
  const winlocale::SYSTEMTIME end = result->GetItem(0)->GetEndTime().GetSystemTime();
  EXPECT_EQ(end.wYear, 2026);
  EXPECT_EQ(end.wMonth, 1);
  EXPECT_EQ(end.wDay, 1);
  EXPECT_EQ(end.wHour, 5);
  EXPECT_EQ(end.wMinute, 3);
  EXPECT_EQ(end.wSecond, 30);
}

TEST_F(CallLogDatabaseTest, ConditionsAcceptOnlyAnEqualFilter) {
  const char16_t* kSetCondition = u"Lumvik::database::CallLogWhereCondition::SetCondition";
  // The rows also fix the order of the checks: "Kind" with GT reports the operator, and only with
  // Equals the field name. The name is compared without regard to case, and an unknown value such
  // as 7 is accepted here, although a query with it keeps nothing.
  struct Case {
    std::function<void(CallLogWhereCondition&)> set;
    const char16_t* message;  // null: accepted
    int line;
    const char16_t* function;
  } cases[] = {
      {[](auto& c) { c.SetCondition(BString(u"filter"), Equals, 2L); }, nullptr, 0, nullptr},
      {[](auto& c) { c.SetCondition(BString(u"FILTER"), Equals, 7L); }, nullptr, 0, nullptr},
      {[](auto& c) { c.SetCondition(BString(u"Filter"), GT, 2L); }, u"Unexpected Operator", 22, kSetCondition},
      {[](auto& c) { c.SetCondition(BString(u"Kind"), GT, 2L); }, u"Unexpected Operator", 22, kSetCondition},
      {[](auto& c) { c.SetCondition(BString(u"Kind"), Equals, 2L); }, u"Unexpected FieldName for CallLog Queries", 31,
       kSetCondition},
      {[](auto& c) { c.SetCondition(BString(u"Filter"), Equals, BString(u"1")); },
       u"There are no string properties on CallLog Queries", 10, kSetCondition},
      {[](auto& c) { c.SetCondition(BString(u"Filter"), Equals, boost::gregorian::date(2026, 1, 1)); },
       u"There are no date properties on CallLog Queries", 15, kSetCondition},
      {[](auto& c) { c.SetCondition(BString(u"Filter"), Equals, true); },
       u"There are no bool properties on CallLog Queries", 37, kSetCondition},
      {[](auto& c) { c.Join(And, boost::shared_ptr<IWhereCondition>(new CallLogWhereCondition)); },
       u"Join Condition Not Supported in CallLog Queries", 42, u"Lumvik::database::CallLogWhereCondition::Join"},
  };
  for (const Case& c : cases) {
    CallLogWhereCondition condition;
    // A known filter set beforehand, so the check in the handler can tell whether a refused call
    // changed it.
    condition.SetCondition(BString(u"Filter"), Equals, 1L);
    try {
      c.set(condition);
      // Reached only when nothing was thrown, so a row that expects a message fails here.
      EXPECT_EQ(c.message, nullptr);
    } catch (const Lumvik::Exception& error) {
      // Must stop the test, since the next line builds a string from the message pointer.
      ASSERT_NE(c.message, nullptr) << std::string(error.GetMessage().view().begin(), error.GetMessage().view().end());
      EXPECT_EQ(error.GetMessage(), BString(c.message));
      EXPECT_EQ(error.GetLine(), c.line);
      EXPECT_EQ(error.GetFunction(), BString(c.function));
      EXPECT_EQ(condition.GetFilter(), 1);  // a refused condition keeps its filter
    }
  }
  CallLogWhereCondition condition;
  EXPECT_EQ(condition.GetFilter(), CallLogWhereCondition::All);
}

TEST_F(CallLogDatabaseTest, FailuresThrowTheirLineAndCloseTheLog) {
  CallLogDatabase database;
  EXPECT_EQ(database.Select(nullptr, nullptr)->GetCount(), 0);  // an empty log: the seek to its end fails quietly

  for (int i = 0; i < 4; ++i) calls_.Add(Calls::Incoming(u"555-0100", i * 60, 10));
  // Baseline for the check after the failures; calls_ itself holds texts for the four calls.
  const int texts = calls_.LiveTexts();
  // The same database object serves all four failures, so each Select must work independently of
  // the one that failed before it.
  calls_.FailNext(CallLogCall::kOpen, wintypes::E_ACCESSDENIED);
  EXPECT_EQ(SelectError(database), std::make_pair(std::u16string(u"0x80070005"), 42));
  calls_.FailNext(CallLogCall::kClose);
  EXPECT_EQ(SelectError(database), std::make_pair(std::u16string(u"0x80004005"), 75));
  // Failing at a later read leaves records already built, which the exception must release.
  calls_.FailAt(CallLogCall::kRead, 2);
  EXPECT_EQ(SelectError(database), std::make_pair(std::u16string(u"0x80004005"), 66));
  // Counting starts at 0, so this is the second seek. It throws, while a failure of the first one,
  // tested below, gives an empty result.
  calls_.FailAt(CallLogCall::kSeek, 1);
  EXPECT_EQ(SelectError(database), std::make_pair(std::u16string(u"0x80004005"), 62));
  EXPECT_EQ(calls_.OpenLogs(), 0);
  EXPECT_EQ(calls_.LiveTexts(), texts);  // the records read before the failure went with their result

  CallLogDatabase fresh;
  calls_.FailNext(CallLogCall::kSeek);  // the seek to the end
  EXPECT_EQ(fresh.Select(nullptr, nullptr)->GetCount(), 0);
  EXPECT_EQ(calls_.OpenLogs(), 0);

  // A condition of another database's type is refused with an exception and not ignored.
  Lumvik::services::contacts::PoomWhereCondition contactCondition;
  EXPECT_THROW(fresh.Select(&contactCondition, nullptr), Lumvik::Exception);
}

TEST_F(CallLogDatabaseTest, DeleteRemovesTheFirstCallWithBothTimes) {
  phone::LoggedCall first = Calls::Incoming(u"555-0101", 60, 30);
  // Has the same start and end as the first call and differs only in its number, so a deletion by
  // time cannot tell the two apart.
  phone::LoggedCall twin = first;
  twin.number = u"555-0102";
  calls_.Add(first);
  calls_.Add(Calls::Missed(u"555-0103", 0));
  calls_.Add(twin);
  CallLogDatabase database;
  const auto result = database.Select(nullptr, nullptr);
  ASSERT_EQ(result->GetCount(), 3);
  CallLogContact* copy = result->GetItem(1);  // the second of the twins in the log

  // Entries can be read and deleted but not added or changed through this class.
  EXPECT_EQ(database.Insert(copy), InvalidOperation);
  EXPECT_EQ(database.Update(copy), InvalidOperation);
  EXPECT_EQ(database.Delete(copy), Success);
  auto stored = StoredCalls();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].values.back().val.lpwstr, u"555-0102");  // the first of the two in the database's order went

  // Ends at 60 + 31 = 91 s, while the twins end at 90 s, so the end time alone separates it from
  // them.
  phone::LoggedCall unknown = Calls::Incoming(u"555-0101", 60, 31);  // same start, another end
  calls_.Add(unknown);
  const auto again = database.Select(nullptr, nullptr);
  CallLogContact* other = nullptr;
  for (int i = 0; i < again->GetCount(); ++i) {
    // Only the new call ends on second 31, and a zone offset of whole minutes would not change
    // that.
    if (again->GetItem(i)->GetEndTime().GetSystemTime().wSecond == 31) other = again->GetItem(i);
  }
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(database.Delete(other), Success);
  EXPECT_EQ(database.Delete(other), Unknown);  // no match any more: nothing changes
  EXPECT_EQ(StoredCalls().size(), 2u);

  database.DeleteAll();
  EXPECT_TRUE(StoredCalls().empty());
  EXPECT_EQ(database.Select(nullptr, nullptr)->GetCount(), 0);
  // The record still exists because result holds it, but its entry is gone from the store, so the
  // deletion finds no match.
  EXPECT_EQ(database.Delete(copy), Unknown);
}

TEST_F(CallLogDatabaseTest, DeleteWithoutAVolumeIsUnknown) {
  calls_.Add(Calls::Missed(u"555-0100", 0));
  CallLogDatabase database;
  // Selected while the volume still exists, so Delete gets a valid record and only the store is
  // missing.
  const auto result = database.Select(nullptr, nullptr);
  std::filesystem::remove(edb::testing::TestControl::VolumeFile(u"\\pim.vol"));
  EXPECT_EQ(database.Delete(result->GetItem(0)), Unknown);
  database.DeleteAll();  // nothing to delete, nothing thrown
}

}  // namespace
