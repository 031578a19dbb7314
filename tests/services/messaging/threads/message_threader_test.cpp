// MessageThreader: the SMS conversation with one number, kept current.
#include "services/messaging/threads/message_threader.h"

#include "platform/pim/test_control.h"
#include "services/contacts/contact_field_table.h"
#include "services/contacts/poom_database.h"
#include "tests/services/messaging/mail/mail_fixture.h"

namespace mail_test {
namespace {

using Lumvik::services::contacts::GetContactField;

constexpr char16_t kNumber[] = u"+15550111";

// Keeps each event as an (index, count) pair in the order fired, so tests can check both where
// entries moved and how many events it took.
struct Events {
  void Inserted(std::int32_t index, std::int32_t count) { inserted.emplace_back(index, count); }
  void Removed(std::int32_t index, std::int32_t count) { removed.emplace_back(index, count); }
  std::vector<std::pair<std::int32_t, std::int32_t>> inserted, removed;
};

class MessageThreaderTest : public MailFixture {
 protected:
  void SetUp() override {
    MailFixture::SetUp();
    pim::testing::TestControl::Reopen();
  }
  // The threader goes first, while the contact database and the mail fixture it was opened over
  // still exist; the base class is torn down last.
  void TearDown() override {
    threader_.reset();
    Lumvik::services::contacts::DestroyContactDatabaseForTesting();
    pim::testing::TestControl::Reopen();
    MailFixture::TearDown();
  }

  // Opens the conversation and lets the undecided messages arrive.
  MessageThreader& Open() {
    threader_.reset(new MessageThreader(BString(u"thread"), BString(kNumber), log_.Logger(u"Mail")));
    // The handlers are connected before Settle, so the messages found on opening are reported as
    // events too, not just later arrivals.
    threader_->ItemsInserted.ConnectMember(&events_, &Events::Inserted);
    threader_->ItemsRemoved.ConnectMember(&events_, &Events::Removed);
    Settle();
    return *threader_;
  }
  // Needed after opening and after each new message; the deletion tests get by with RunPending
  // alone.
  void Settle() {
    ui_.RunPending();
    Elapse(500);
    Elapse(0);
  }
  // The recipient's name and address both get the same text, so a message can be sent to a number
  // or to a bare contact name.
  mapi::EntryId Sent(const char16_t* to, const char16_t* text, std::uint64_t time) {
    MessageData sms;
    sms.messageClass = u"IPM.SMStext";
    sms.subject = text;
    sms.deliveryTime = time;
    sms.recipients = {{to, to}};
    return control_.AddMessage(SentItems(), sms);
  }
  std::vector<std::u16string> Bodies() {
    std::vector<std::u16string> bodies;
    for (std::int32_t i = 0; i < threader_->GetCount(); ++i) {
      // GetItem returns null from index GetCount() on, so the loop bound is what makes this
      // dereference valid.
      bodies.emplace_back(threader_->GetItem(i)->GetMessageBody().view());
    }
    return bodies;
  }
  boost::intrusive_ptr<MessageThreader> threader_;
  Events events_;
};

TEST_F(MessageThreaderTest, NewestFirstWithTiesInArrivalOrderAndUntimedLast) {
  Sms(kNumber, u"untimed", 0);
  Sms(kNumber, u"tie one", Ticks(2026, 3, 2));
  Sms(kNumber, u"oldest", Ticks(2026, 3, 1));
  Sms(u"+15550199", u"someone else", Ticks(2026, 3, 3));
  Sent(kNumber, u"sent reply", Ticks(2026, 3, 4));
  Open();
  Sms(kNumber, u"tie two", Ticks(2026, 3, 2));
  Settle();
  EXPECT_EQ(Bodies(), (std::vector<std::u16string>{u"sent reply", u"tie one", u"tie two", u"oldest", u"untimed"}));
  EXPECT_EQ(events_.inserted.size(), 5u);
  // Four messages arrive on opening and "tie two" is the fifth. It lands behind the reply (0) and
  // "tie one" (1), hence index 2 with a count of 1.
  EXPECT_EQ(events_.inserted.back(), std::make_pair(2, 1));
}

TEST_F(MessageThreaderTest, AContactsFileAsNameFindsMessagesSentToIt) {
  Sent(u"Ann Smith", u"to the name", Ticks(2026, 3, 1));
  Sms(kNumber, u"from the number", Ticks(2026, 3, 2));
  Open();
  // No contact links the name to the number yet, so the message sent to "Ann Smith" stays out.
  EXPECT_EQ(Bodies(), (std::vector<std::u16string>{u"from the number"}));

  threader_.reset();
  Lumvik::services::contacts::PoomDatabase::Instance();
  pim::testing::TestControl().AddContact(
      {{GetContactField(Lumvik::services::contacts::FileAs).propertyId, false, std::u16string(u"Ann Smith")},
       {GetContactField(Lumvik::services::contacts::MobileTelephoneNumber).propertyId, false,
        std::u16string(kNumber)}});
  // A new threader is opened once the contact exists; its FileAs name now brings in the sent
  // message, placed second because it is a day older.
  Open();
  EXPECT_EQ(Bodies(), (std::vector<std::u16string>{u"from the number", u"to the name"}));
}

TEST_F(MessageThreaderTest, EntriesAndTheirCopies) {
  MessageData mms;
  mms.messageClass = u"IPM.MMS";
  mms.senderAddress = kNumber;
  mms.sender = kNumber;
  mms.subject = u"picture";
  mms.deliveryTime = Ticks(2026, 3, 1);
  control_.AddMessage(Inbox(), mms);
  Open();
  ASSERT_EQ(threader_->GetCount(), 1);
  IThreadedMessage& entry = *threader_->GetItem(0);
  EXPECT_EQ(entry.GetMessageType(), BString(u"MMS"));
  EXPECT_FALSE(entry.GetMessageID().IsEmpty());
  // A copy keeps the body but not the identity: its type falls back to SMS even for this MMS, and
  // its message ID is empty.
  IThreadedMessage copy(entry);
  EXPECT_EQ(copy.GetMessageType(), BString(u"SMS"));
  EXPECT_TRUE(copy.GetMessageID().IsEmpty());
  EXPECT_EQ(copy.GetMessageBody(), BString(u"picture"));
  threader_->Delete(&copy);  // a copy deletes nothing
  Settle();
  EXPECT_EQ(threader_->GetCount(), 1);
  EXPECT_EQ(threader_->GetItem(1), nullptr);
}

TEST_F(MessageThreaderTest, StoreDeletionsLeaveTheConversation) {
  Sms(kNumber, u"first", Ticks(2026, 3, 3));
  const mapi::EntryId second = Sms(kNumber, u"second", Ticks(2026, 3, 2));
  Sms(kNumber, u"third", Ticks(2026, 3, 1));
  Open();
  control_.DeleteMessage(second);
  ui_.RunPending();
  EXPECT_EQ(Bodies(), (std::vector<std::u16string>{u"first", u"third"}));
  // The index is the place the entry held before removal: "second" stood between "first" (0) and
  // "third" (2).
  EXPECT_EQ(events_.removed, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}}));

  // Deleting through the threader's own entry, unlike through a copy, takes the message out once
  // the pending work has run.
  threader_->Delete(threader_->GetItem(0));
  ui_.RunPending();
  EXPECT_EQ(Bodies(), (std::vector<std::u16string>{u"third"}));
}

TEST_F(MessageThreaderTest, DeleteThreadDeletesEveryMessage) {
  Sms(kNumber, u"one", Ticks(2026, 3, 3));
  Sms(kNumber, u"two", Ticks(2026, 3, 2));
  Sent(kNumber, u"three", Ticks(2026, 3, 1));
  const mapi::EntryId other = Sms(u"+15550199", u"kept", Ticks(2026, 3, 1));
  Open();
  ASSERT_EQ(threader_->GetCount(), 3);
  threader_->DeleteThread();
  ui_.RunPending();
  EXPECT_EQ(threader_->GetCount(), 0);
  // Each message leaves with its own event; three deletions are not merged into one event with a
  // count of 3.
  EXPECT_EQ(events_.removed.size(), 3u);
  // The other number's message can still be read from the store, so only this conversation was
  // deleted.
  EXPECT_TRUE(control_.ReadProp(other, mapi::PR_SUBJECT_W).has_value());
}

TEST_F(MessageThreaderTest, AResetIsHandledAfterTheResultHasFired) {
  Sms(kNumber, u"one", Ticks(2026, 3, 3));
  Open();
  int resets = 0;
  struct Counter {
    int* resets;
    void Reset() { ++*resets; }
  } counter{&resets};
  threader_->CollectionReset.ConnectMember(&counter, &Counter::Reset);
  // Only the threader holds the result: releasing it inside its own event would free it mid-fire.
  MailQueryResult* result = threader_->GetQueryResult().get();
  // Fires the reset by hand. The checks that follow show that the threader neither passes it on
  // nor swaps its result during the call.
  result->CollectionReset.Invoke();
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(threader_->GetQueryResult().get(), result);
  Sms(kNumber, u"two", Ticks(2026, 3, 4));
  Settle();
  // The reset is passed on once, after the pending work has run, and the list then holds the
  // earlier message as well as the one added since.
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(Bodies(), (std::vector<std::u16string>{u"two", u"one"}));
}

}  // namespace
}  // namespace mail_test
