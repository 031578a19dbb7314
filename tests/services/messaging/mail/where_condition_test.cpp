// MailWhereCondition on contents-table rows and loaded messages, and
// MailSortBy::Before.
#include "services/messaging/mail/mail_where_condition.h"

#include <boost/make_shared.hpp>

#include "services/database/exception.h"
#include "services/messaging/mail/mail_message.h"
#include "tests/services/messaging/mail/mail_fixture.h"

namespace mail_test {
namespace {

using Date = boost::gregorian::date;

// Evaluates conditions on hand-made contents rows and compares loaded messages by a sort field. A
// condition holds one comparison, and Join chains others to it, which IsMatch works through from
// left to right until the outcome is settled. The answer is a match, no match, or undecided when
// the row alone cannot tell and the loaded message is needed. The rows used here share one column
// order: entry ID, sender name, sender address, subject, delivery time.
mapi::Row MakeRow(const char16_t* sender, const char16_t* address, const char16_t* subject, std::uint64_t time) {
  return {mapi::PropValue::Binary(mapi::PR_ENTRYID, {1}), mapi::PropValue::Text(mapi::PR_SENDER_NAME_W, sender),
          mapi::PropValue::Text(mapi::PR_SENDER_EMAIL_ADDRESS_W, address),
          mapi::PropValue::Text(mapi::PR_SUBJECT_W, subject),
          mapi::PropValue::Time(mapi::PR_MESSAGE_DELIVERY_TIME, time)};
}

// A condition with a single text comparison. It is shared because Join takes its operand that way,
// so the same helper makes both the head of a chain and the parts joined to it.
boost::shared_ptr<MailWhereCondition> Text(const char16_t* field, Operator op, const char16_t* value) {
  auto condition = boost::make_shared<MailWhereCondition>();
  condition->SetCondition(BString(field), op, BString(value));
  return condition;
}

// The fixture matters even for plain rows: its telephony line supplies the own number that
// Receiver is compared with.
class WhereConditionTest : public MailFixture {};

TEST_F(WhereConditionTest, RowMatches) {
  // 23:00 UTC is chosen because a conversion to a zone east of UTC would move it to March 2 and
  // break the date cases.
  const mapi::Row row = MakeRow(u"Ann", u"\"Ann\" <ann@x.org>", u"Hi", Ticks(2026, 3, 1, 23));
  struct Case {
    const char* name;
    boost::shared_ptr<MailWhereCondition> condition;
    bool receiveFolder;
    int expected;
  };
  // Traced with the row: Sender is not Bob, Subject is Hi, so the Or gives true, and Sender is
  // Ann, so the And keeps it.
  auto orThenAnd = Text(u"Sender", Equals, u"Bob");  // (false Or true) And true
  orThenAnd->Join(Or, Text(u"Subject", Equals, u"Hi"));
  orThenAnd->Join(And, Text(u"Sender", Equals, u"Ann"));
  auto orThenAndFalse = Text(u"Sender", Equals, u"Bob");  // (false Or false) And -
  orThenAndFalse->Join(Or, Text(u"Subject", Equals, u"nope"));
  orThenAndFalse->Join(And, Text(u"Subject", Equals, u"nope"));
  // Worked strictly from the left, (true Or false) And false would be no match. The expected match
  // shows that everything after the Or is skipped, the And included.
  auto matchEndsAtOr = Text(u"Sender", Equals, u"Ann");  // a match before Or ends the evaluation
  matchEndsAtOr->Join(Or, Text(u"Subject", Equals, u"nope"));
  matchEndsAtOr->Join(And, Text(u"Subject", Equals, u"nope"));
  // "+1999" is not the own number, so the row cannot answer. The evaluation stops there, although
  // the joined Sender condition could be decided from the row.
  auto undecidedStops = Text(u"Receiver", Equals, u"+1999");
  undecidedStops->Join(And, Text(u"Sender", Equals, u"Ann"));
  // A head without a comparison matches at once; the joined condition, which would be false, is
  // not consulted.
  auto noComparer = boost::make_shared<MailWhereCondition>();
  noComparer->Join(And, Text(u"Sender", Equals, u"nobody"));
  // A date stands for the whole day: Equals accepts 23:00 on March 1, not just midnight.
  auto date = boost::make_shared<MailWhereCondition>();
  date->SetCondition(BString(u"DeliveryTime"), Equals, Date(2026, 3, 1));
  auto dateBefore = boost::make_shared<MailWhereCondition>();
  dateBefore->SetCondition(BString(u"deliverytime"), LT, Date(2026, 3, 2));
  // The field is the left operand: GT holds since "Ann" sorts after "Al". An address matches in
  // three forms, as stored, with escaped quotes, or as the bare part between the brackets. The own
  // number settles Receiver only when the row comes from the receive folder.
  const Case cases[] = {
      {"(A Or B) And C", orThenAnd, true, kMatch},
      {"(A Or B) And false C", orThenAndFalse, true, kNoMatch},
      {"match before Or", matchEndsAtOr, true, kMatch},
      {"undecided ends evaluation", undecidedStops, false, kUndecided},
      {"no comparer matches", noComparer, true, kMatch},
      {"Like never matches", Text(u"Sender", Like, u"Ann"), true, kNoMatch},
      {"field any case, value exact", Text(u"SENDER", Equals, u"ann"), true, kNoMatch},
      {"GT", Text(u"Sender", GT, u"Al"), true, kMatch},
      {"address as stored", Text(u"SenderAddress", Equals, u"\"Ann\" <ann@x.org>"), true, kMatch},
      {"address escaped", Text(u"SenderAddress", Equals, u"\\\"Ann\\\" <ann@x.org>"), true, kMatch},
      {"address raw", Text(u"SenderAddress", Equals, u"ann@x.org"), true, kMatch},
      {"own number in the inbox, any case", Text(u"Receiver", Equals, u"+15550100"), true, kMatch},
      {"own number with DoesNotEqual still matches (as specified)", Text(u"Receiver", DoesNotEqual, kOwnNumber), true,
       kMatch},
      {"own number outside the inbox", Text(u"Receiver", Equals, kOwnNumber), false, kUndecided},
      {"UTC date at 23:00", date, true, kMatch},
      {"date LT", dateBefore, true, kMatch},
  };
  for (const Case& c : cases) EXPECT_EQ(c.condition->IsMatch(row, c.receiveFolder), c.expected) << c.name;
}

TEST_F(WhereConditionTest, ErrorColumnsAreEmptyTextAndZeroTime) {
  // The shape of a row whose properties are absent: each column is still there, but holds an error
  // in place of a value.
  const mapi::Row row = {mapi::PropValue::Binary(mapi::PR_ENTRYID, {1}),
                         mapi::PropValue::Error(mapi::PR_SENDER_NAME_W, mapi::MAPI_E_NOT_FOUND),
                         mapi::PropValue::Error(mapi::PR_SENDER_EMAIL_ADDRESS_W, mapi::MAPI_E_NOT_FOUND),
                         mapi::PropValue::Error(mapi::PR_SUBJECT_W, mapi::MAPI_E_NOT_FOUND),
                         mapi::PropValue::Error(mapi::PR_MESSAGE_DELIVERY_TIME, mapi::MAPI_E_NOT_FOUND)};
  EXPECT_EQ(Text(u"Sender", Equals, u"")->IsMatch(row, true), kMatch);
  auto date = boost::make_shared<MailWhereCondition>();
  // Zero ticks are the start of the FILETIME count, January 1, 1601, so a missing time compares
  // equal to that day.
  date->SetCondition(BString(u"DeliveryTime"), Equals, Date(1601, 1, 1));
  EXPECT_EQ(date->IsMatch(row, true), kMatch);
}

TEST_F(WhereConditionTest, ErrorsCarryTheirMessages) {
  const mapi::Row row = MakeRow(u"Ann", u"a", u"Hi", Ticks(2026, 3, 1));
  // The call is passed as a function so that it runs inside the try block. Both the text and the
  // reported line have to agree; returning normally is a failure as well.
  const auto expectThrow = [](const std::function<void()>& call, const char16_t* message, int line) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const Lumvik::Exception& e) {
      EXPECT_EQ(e.GetMessage().view(), message);
      EXPECT_EQ(e.GetLine(), line);
    }
  };
  MailWhereCondition condition;
  // The long argument selects the integer overload, which throws while the condition is being set.
  // The bool overload below does the same.
  expectThrow([&] { condition.SetCondition(BString(u"Size"), Equals, 5L); },
              u"There are no int properties on Mail Messages", 224);
  expectThrow([&] { condition.SetCondition(BString(u"Read"), Equals, true); },
              u"There are no bool properties on Mail Messages", 229);
  // A text condition on an unsupported field can be built; it throws only when a row is evaluated.
  expectThrow([&] { Text(u"Size", Equals, u"5")->IsMatch(row, true); },
              u"Attempted to compare a non-string field to a string", 115);
  auto date = boost::make_shared<MailWhereCondition>();
  // Setting a date on a text field also succeeds, and the mismatch shows up in IsMatch.
  date->SetCondition(BString(u"Sender"), Equals, Date(2026, 3, 1));
  expectThrow([&] { date->IsMatch(row, true); }, u"Attempted to compare a non-time field to a time", 165);
  auto badJoin = Text(u"Sender", Equals, u"Ann");
  // Join stores the operator without checking it. The value 7 is found only when the evaluation
  // has to combine the two parts.
  badJoin->Join(static_cast<BooleanOperator>(7), Text(u"Sender", Equals, u"Ann"));
  expectThrow([&] { badJoin->IsMatch(row, true); }, u"Unexcpected boolean operator", 278);
  // A condition joined into itself would never end.
  auto self = Text(u"Sender", Equals, u"Ann");
  // Refused by Join itself, before a row is involved, unlike the bad operator above.
  EXPECT_THROW(self->Join(Or, self), Lumvik::Exception);
}

TEST_F(WhereConditionTest, CloneKeepsJoinsAndTheSentItemsFlag) {
  auto condition = Text(u"Sender", Equals, u"Bob");
  condition->Join(Or, Text(u"Sender", Equals, u"Ann"));
  condition->SetIncludeSentItems(true);
  const auto clone = condition->Clone();
  EXPECT_TRUE(clone->GetIncludeSentItems());
  // The head asks for Bob and the row says Ann, so this match can only come from the joined part
  // of the clone.
  EXPECT_EQ(clone->IsMatch(MakeRow(u"Ann", u"", u"", 0), true), kMatch);
}

TEST_F(WhereConditionTest, BeforeOrdersByTheSortField) {
  std::shared_ptr<mapi::Session> session;
  ASSERT_FALSE(wintypes::Failed(mapi::Initialize()));
  ASSERT_FALSE(wintypes::Failed(mapi::Logon(session)));
  std::shared_ptr<mapi::MsgStore> store;
  // The fixture already knows the store's ID, so no stores table is read here. It must be open
  // before `bind` is called, since the messages read through it.
  ASSERT_FALSE(wintypes::Failed(session->OpenMsgStore(sms_, store)));
  const auto bind = [&](const mapi::EntryId& id) {
    MailMessage message;
    message.Assign(MessageID(id), store);
    return message;
  };
  MailMessage early = bind(Sms(u"Bob", u"b", Ticks(2026, 1, 1)));
  MailMessage late = bind(Sms(u"Ann", u"a", Ticks(2026, 2, 1)));
  // No delivery time is set, which gives the comparison a message without a date.
  MessageData undated;
  undated.sender = u"Cy";
  undated.senderAddress = u"c";
  MailMessage noTime = bind(control_.AddMessage(Inbox(), undated));
  // The messages are held by reference, so the same three serve all cases and have to outlive the
  // table.
  struct Case {
    const char16_t* field;
    SortDirection direction;
    MailMessage& first;
    MailMessage& second;
    bool before;
  };
  // By Sender the later message comes first, Ann before Bob; by Subject "b" does not precede "a".
  // The undated message goes after the dated one in ascending order, whichever side it is passed
  // on. An unknown field gives the same answers here as DeliveryTime in both directions.
  const Case cases[] = {
      {u"DeliveryTime", Ascending, early, late, true},    {u"deliverytime", Descending, early, late, false},
      {u"DeliveryTime", Ascending, noTime, early, false}, {u"DeliveryTime", Ascending, early, noTime, true},
      {u"Sender", Ascending, late, early, true},          {u"Subject", Ascending, early, late, false},
      {u"Size", Ascending, early, late, false},           {u"Unknown", Ascending, early, late, true},
      {u"Unknown", Descending, early, late, false},
  };
  for (const Case& c : cases) {
    MailSortBy sort;
    sort.SORTBY(BString(c.field), c.direction);
    EXPECT_EQ(sort.Before(c.first, c.second), c.before) << text::Utf16ToUtf8(c.field) << " " << c.direction;
  }
  mapi::Uninitialize();
}

}  // namespace
}  // namespace mail_test
