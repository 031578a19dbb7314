// MailDatabase over the messaging store's test face.
#include "services/messaging/mail/mail_database.h"

#include "services/database/exception.h"
#include "tests/services/messaging/mail/mail_fixture.h"

namespace mail_test {
namespace {

// Runs a MailDatabase against the store that the fixture fills through control_, from opening by
// name through reads, deletes and sends to the state after the store is removed. Messages are
// added before Select, since the tests look at the rows as soon as it returns and do not run the
// UI thread. Changes go the other way too: after Delete or Insert the tests ask control_ what the
// store now holds or was given to submit.
class MailDatabaseTest : public MailFixture {
 protected:
  // The cast is unchecked and relies on Select giving a MailQueryResult. The new pointer takes its
  // own reference while `result` still holds one, so the object survives the return.
  boost::intrusive_ptr<MailQueryResult> Select(MailDatabase& database, IWhereCondition* where = nullptr,
                                               ISortBy* sort = nullptr) {
    auto result = database.Select(where, sort);
    return boost::intrusive_ptr<MailQueryResult>(static_cast<MailQueryResult*>(result.get()));
  }
};

TEST_F(MailDatabaseTest, OpensTheStoreWithoutRegardToCase) {
  Sms(u"Ann", u"hello");
  const auto database = Open(u"sms");
  EXPECT_EQ(Select(*database)->GetCount(), 1);
  try {
    Open(u"Work");
    ADD_FAILURE() << "no exception";
  } catch (const Lumvik::Exception& e) {
    EXPECT_EQ(e.GetMessage().view(), u"Couldn't find the Mail message store.");
    EXPECT_EQ(e.GetFunction().view(), u"Lumvik::database::MailDatabase::MailDatabase");
    // The reported line is part of the expectation: an exception with the same text but another
    // number fails here.
    EXPECT_EQ(e.GetLine(), 80);
  }
}

TEST_F(MailDatabaseTest, SelectReadsInBatchesOfTenInSortOrder) {
  for (int i = 0; i < 25; ++i) {
    // The subjects run from "ma" on January 1 to "my" on January 25, so the order of the letters
    // is also the order of the dates.
    const std::u16string text = u"m" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    Sms(u"Ann", text.c_str(), Ticks(2026, 1, 1 + i));
  }
  const auto database = Open();
  MailSortBy sort;
  sort.SORTBY(BString(u"deliverytime"), Descending);
  const auto result = Select(*database, nullptr, &sort);
  // 25 rows come as 10, 10 and 5; no further, empty batch is recorded after the short one.
  EXPECT_EQ(control_.RowBatches(), (std::vector<std::uint32_t>{10, 10, 5}));
  ASSERT_EQ(result->GetCount(), 25);
  EXPECT_EQ(result->GetItem(0)->GetSubject().view(), u"my");
  EXPECT_EQ(result->GetItem(24)->GetSubject().view(), u"ma");
  // The index equal to the count gives null, not an exception.
  EXPECT_EQ(result->GetItem(25), nullptr);
}

TEST_F(MailDatabaseTest, SentItemsAreReadOnlyWithTheFlag) {
  Sms(u"Ann", u"in");
  MessageData sent;
  sent.messageClass = u"IPM.SMStext";
  sent.subject = u"out";
  sent.senderAddress = u"me";
  sent.deliveryTime = Ticks(2026, 1, 1);
  control_.AddMessage(SentItems(), sent);
  const auto database = Open();
  MailWhereCondition where;
  // A condition without a comparison matches every row, so only the choice of folders decides what
  // is found here.
  EXPECT_EQ(Subjects(*Select(*database, &where)), std::vector<std::u16string>{u"in"});
  where.SetIncludeSentItems(true);
  // Without a sort the inbox row comes first, although "out" has the earlier delivery time.
  EXPECT_EQ(Subjects(*Select(*database, &where)), (std::vector<std::u16string>{u"in", u"out"}));
}

TEST_F(MailDatabaseTest, DeleteLooksInTheInboxThenSentItems) {
  const mapi::EntryId inSent = control_.AddMessage(SentItems(), MessageData{});
  // A message in a folder that Delete does not search: it exists in the store, yet the answer
  // below is DoesNotExist.
  const mapi::EntryId elsewhere = control_.AddMessage(control_.Folder(sms_, FolderKind::Drafts), MessageData{});
  const auto database = Open();
  MailMessage message;
  // No store is bound here; Delete works from the ID alone.
  message.Assign(MessageID(inSent), nullptr);
  EXPECT_EQ(database->Delete(&message), Success);
  EXPECT_FALSE(control_.ReadProp(inSent, mapi::PR_MESSAGE_CLASS_W));
  message.Assign(MessageID(elsewhere), nullptr);
  EXPECT_EQ(database->Delete(&message), DoesNotExist);
  EXPECT_EQ(database->Update(&message), InvalidOperation);
}

TEST_F(MailDatabaseTest, InsertSendsTheBodyToTheReceiver) {
  MessageData received;
  received.messageClass = u"IPM.SMStext";
  received.senderAddress = u"+1";
  received.deliveryTime = Ticks(2026, 1, 1);
  received.plainBody = "reply text";
  received.recipients = {{u"Bob", u"+2"}};
  const mapi::EntryId id = control_.AddMessage(Inbox(), received);
  // Both spellings open the same store, but the spelling passed in decides the address type and
  // status of what is sent.
  for (const char16_t* name : {u"SMS", u"sms"}) {
    const auto database = Open(name);
    auto result = Select(*database);
    MailMessage* message = result->GetItem(0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(database->Insert(message), Success);
  }
  const auto submissions = control_.Submissions();
  ASSERT_EQ(submissions.size(), 2u);
  EXPECT_EQ(submissions[0].addressType, u"SMS");
  // The address is the recipient's name "Bob", not the number "+2" stored beside it.
  EXPECT_EQ(submissions[0].address, u"Bob");
  // The plain body travels as the subject of the submission.
  EXPECT_EQ(submissions[0].subject, u"reply text");
  EXPECT_EQ(submissions[0].flags, 0x28u);
  EXPECT_EQ(submissions[0].status, 0x40000u);
  EXPECT_EQ(submissions[1].addressType, u"Mail");  // the address type test is exact
  EXPECT_EQ(submissions[1].status, 0x20000u);
  (void)id;
}

TEST_F(MailDatabaseTest, UnreadCountCompareSynchronizeAndDeleteStore) {
  Sms(u"Ann", u"one");
  MessageData read;
  read.flags = mapi::MSGFLAG_READ;
  control_.AddMessage(Inbox(), read);
  const auto database = Open();
  // The delivered SMS is unread and the second message carries the read flag, which leaves 1.
  EXPECT_EQ(database->GetUnreadMessageCount(), 1);
  const MessageID first(Inbox());
  const MessageID copy = first;
  EXPECT_TRUE(database->CompareIDs(first, copy));
  EXPECT_FALSE(database->CompareIDs(first, MessageID(SentItems())));
  database->Synchronize();
  EXPECT_EQ(control_.Syncs(), (std::vector<std::pair<std::u16string, std::uint32_t>>{{u"SMS", 9}}));

  // The object outlives its store: from here on its calls throw instead of returning empty
  // results.
  database->DeleteStore();
  try {
    database->Select(nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Lumvik::Exception& e) {
    EXPECT_EQ(e.GetMessage().view(), u"MailDatabase failed to initialize properly");
    EXPECT_EQ(e.GetFunction().view(), u"Lumvik::database::MailDatabase::Select");
    EXPECT_EQ(e.GetLine(), 119);
  }
  EXPECT_THROW(database->GetUnreadMessageCount(), Lumvik::Exception);
  EXPECT_THROW(Open(), Lumvik::Exception);  // the store is gone from the phone
}

TEST_F(MailDatabaseTest, StoreDataPersistsUnderTheDeviceRoot) {
  Sms(u"Ann", u"kept");
  // Placed between the delivery and Open, so that the message has to come from what the store kept
  // on disk.
  mapi::testing::Control::Reopen();
  const auto database = Open();
  EXPECT_EQ(Subjects(*Select(*database)), std::vector<std::u16string>{u"kept"});
}

}  // namespace
}  // namespace mail_test
