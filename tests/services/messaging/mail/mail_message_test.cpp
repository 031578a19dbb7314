// MailMessage over the messaging store's test face: loading and its
// completeness rules, the receiver, body forms and charsets, the read flag.
#include "services/messaging/mail/mail_message.h"

#include "tests/services/messaging/mail/mail_fixture.h"

namespace mail_test {
namespace {

// Binds MailMessage objects to entries of the fixture's inbox and checks what their accessors make
// of the stored properties. SetUp opens a session and a store of its own, because a message reads
// through the store handed to Assign. Add and Bind return a message that has read nothing yet; the
// first accessor or LoadProperties fetches the data, which is then kept until a forced load or
// another Assign. The charset and raw address tests need no store and call their functions
// directly.
class MailMessageTest : public MailFixture {
 protected:
  // The base SetUp has to run first: it adds the SMS store that the stores table lists. Initialize
  // must precede Logon, and Logon the opening of the store.
  void SetUp() override {
    MailFixture::SetUp();
    ASSERT_FALSE(wintypes::Failed(mapi::Initialize()));
    ASSERT_FALSE(wintypes::Failed(mapi::Logon(session_)));
    std::shared_ptr<mapi::Table> stores;
    session_->GetMsgStoresTable(stores);
    std::vector<mapi::Row> rows;
    stores->QueryRows(1, rows);
    // The first column of the row is the store's entry ID. With no row, `at` throws and the test
    // fails here, before a bad ID is used.
    ASSERT_FALSE(wintypes::Failed(session_->OpenMsgStore(rows.at(0).at(0).bytes, store_)));
  }
  // The reverse of SetUp: the store goes before its session, both before Uninitialize, and the
  // base then removes the device root beneath them.
  void TearDown() override {
    store_.reset();
    session_.reset();
    mapi::Uninitialize();
    MailFixture::TearDown();
  }

  // Only the ID and the store are set. Tests that inject a failure or call SetUnread before the
  // first read depend on this.
  std::shared_ptr<MailMessage> Bind(const mapi::EntryId& id) {
    auto message = std::make_shared<MailMessage>();
    message->Assign(MessageID(id), store_);
    return message;
  }
  std::shared_ptr<MailMessage> Add(const MessageData& data) { return Bind(control_.AddMessage(Inbox(), data)); }
  // A message with the properties that loading requires; tests clear or change one field to see
  // its effect alone.
  static MessageData Mail() {
    MessageData data;
    data.sender = u"Ann";
    data.senderAddress = u"Ann <ann@example.org>";
    data.subject = u"Hello";
    data.deliveryTime = Ticks(2026, 3, 1, 9);
    data.size = 42;
    return data;
  }

  std::shared_ptr<mapi::Session> session_;
  std::shared_ptr<mapi::MsgStore> store_;
};

TEST_F(MailMessageTest, TypeFollowsTheExactMessageClass) {
  // The class is compared whole and by case: "IPM.SMStext.SIM" counts because it is a known class
  // of its own, while "IPM.SMStext.X" shares the prefix and is still Other.
  const std::pair<const char16_t*, std::int32_t> cases[] = {
      {u"IPM.SMStext", MessageType_SMS},    {u"IPM.SMStext.SIM", MessageType_SMS}, {u"IPM.MMS", MessageType_MMS},
      {u"IPM.Note", MessageType_Email},     {u"ipm.note", MessageType_Other},      {u"", MessageType_Other},
      {u"IPM.SMStext.X", MessageType_Other}};
  for (const auto& [messageClass, type] : cases) {
    MessageData data = Mail();
    data.messageClass = messageClass;
    EXPECT_EQ(Add(data)->GetMessageType(), type) << text::Utf16ToUtf8(messageClass);
  }
}

TEST_F(MailMessageTest, LoadsFieldsAndTheLastToRecipient) {
  MessageData data = Mail();
  data.senderAddress = u"\"Ann\" <ann@example.org>";
  // The third value is the recipient type: 2 is a copy, 3 a blind copy, and left out it means To.
  // "Last" wins over "First" as the later To entry, and "Blind" does not count although it
  // follows.
  data.recipients = {{u"First", u"1"}, {u"Copy", u"2", 2}, {u"Last", u"3"}, {u"Blind", u"4", 3}};
  const auto message = Add(data);
  EXPECT_TRUE(message->LoadProperties(false));
  EXPECT_EQ(message->GetReceiver().view(), u"Last");
  EXPECT_EQ(message->GetSender().view(), u"Ann");
  // Quotes in the address come back with a backslash before each, so text compared with this
  // accessor must be escaped too.
  EXPECT_EQ(message->GetSenderAddress().view(), u"\\\"Ann\\\" <ann@example.org>");
  EXPECT_EQ(message->GetSize(), 42u);
  EXPECT_EQ(message->GetTimeReceived().GetHour() % 12, 9);
  EXPECT_EQ(message->GetTimeReceived().GetDay(), 1);
  EXPECT_TRUE(message->GetUnread());
}

TEST_F(MailMessageTest, MissingRequiredPropertiesLeaveTheMessageUnloaded) {
  MessageData noAddress = Mail();
  noAddress.senderAddress.clear();  // position 2
  EXPECT_FALSE(Add(noAddress)->LoadProperties(false));
  MessageData noTime = Mail();
  // A delivery time of zero counts as missing, just as an empty address does.
  noTime.deliveryTime = 0;  // position 4
  EXPECT_FALSE(Add(noTime)->LoadProperties(false));
  MessageData noSender = Mail();
  noSender.sender.clear();  // position 1 is optional
  const auto loaded = Add(noSender);
  EXPECT_TRUE(loaded->LoadProperties(false));  // and without recipients (MAPI_E_NO_RECIPIENTS)
  EXPECT_EQ(loaded->GetReceiver().length(), 0);
}

TEST_F(MailMessageTest, AFailingStoreLeavesItUnloadedUntilItWorksAgain) {
  const auto message = Add(Mail());
  // Just one store call fails, so the first load breaks off and the next one finds a working
  // store.
  control_.FailNextCalls(1);
  EXPECT_FALSE(message->LoadProperties(false));
  // A failed load is not remembered as the final state; otherwise this subject would stay empty.
  EXPECT_EQ(message->GetSubject().view(), u"Hello");  // the next accessor tried again
}

TEST_F(MailMessageTest, BodyPrefersMimeThenPlainThenHtml) {
  MessageData data = Mail();
  // The To header matters as well: the message has no recipients, so the receiver checked below
  // comes from this text.
  data.mimeText = "To: Bob <b@x>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nfrom mime";
  data.plainBody = "plain";
  data.htmlBody = "<html><body>html</body></html>";
  const auto mime = Add(data);
  EXPECT_EQ(mime->GetBody().view(), u"from mime");
  EXPECT_EQ(mime->GetReceiver().view(), u"Bob <b@x>");
  EXPECT_TRUE(mime->IsBodyPlainText());

  data.mimeText.clear();
  // Explicit lengths are needed because the data contains a NUL: 11 bytes of UTF-8 text, then 5
  // bytes that begin with it. The body ends at the NUL and "tail" is not returned.
  data.plainBody = std::string("plain \xC3\xA9t\xC3\xA9", 11) + std::string("\0tail", 5);
  EXPECT_EQ(Add(data)->GetBody().view(), u"plain \u00e9t\u00e9");

  data.plainBody.clear();
  // With the other two forms cleared the HTML is used, and GetBody gives its text without the
  // tags.
  const auto html = Add(data);
  EXPECT_EQ(html->GetBody().view(), u"html");
  EXPECT_TRUE(html->IsBodyHTML());
  EXPECT_FALSE(html->IsBodyPlainText());
}

TEST(HtmlCharsetTest, SniffedCodePages) {
  // The charset name is found in any case and with spaces around it, as with " koi8-r ". GB18030,
  // an unknown name and no declaration all give 65001.
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">", 28591},
      {"<meta http-equiv=Content-Type content='text/html; CHARSET=GB18030'>", 65001},
      {"<meta http-equiv=content-type content=\"text/html; charset= koi8-r \">", 20866},
      {"<p>no declaration</p>", 65001},
      {"<meta content-type charset=nonsense-cs>", 65001},
      // A quote before the "=" or none at all must not give a negative length.
      {"content-type \" charset=windows-1250", 1250},
      {"charset\"content-type", 65001},
      {"content-type charset", 65001},
  };
  for (const auto& [html, codePage] : cases) EXPECT_EQ(SniffHtmlCodePage(html), codePage) << html;
}

TEST_F(MailMessageTest, HtmlBodyIsDecodedWithItsCharset) {
  MessageData data = Mail();
  // The byte E9 is a whole letter in ISO-8859-1 but an incomplete sequence in UTF-8, so the
  // expected "é" appears only if the declared charset is used.
  data.htmlBody =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></head>"
      "<body>caf\xE9</body></html>";
  EXPECT_EQ(Add(data)->GetBody().view(), u"caf\u00e9");
}

TEST_F(MailMessageTest, SetUnreadWritesTheStoreButNotTheCache) {
  MessageData data = Mail();
  data.flags = mapi::MSGFLAG_READ;
  const mapi::EntryId id = control_.AddMessage(Inbox(), data);
  const auto message = Bind(id);
  message->SetUnread(true);  // nothing opened yet: nothing happens
  EXPECT_EQ(control_.ReadProp(id, mapi::PR_MESSAGE_FLAGS)->number, mapi::MSGFLAG_READ);
  // This read opens the message, which is why the same SetUnread call on the next line does reach
  // the store.
  EXPECT_FALSE(message->GetUnread());
  message->SetUnread(true);
  EXPECT_EQ(control_.ReadProp(id, mapi::PR_MESSAGE_FLAGS)->number, 0u);
  // The loaded flags still say read although the store says unread; only the forced load below
  // brings the two together.
  EXPECT_FALSE(message->GetUnread());
  message->LoadProperties(true);
  EXPECT_TRUE(message->GetUnread());
}

TEST_F(MailMessageTest, AssignToAnotherIdReadsTheNewMessage) {
  MessageData second = Mail();
  second.subject = u"Second";
  const auto message = Add(Mail());
  // Reading the subject first fills the cache, so the second check fails unless Assign drops it.
  EXPECT_EQ(message->GetSubject().view(), u"Hello");
  message->Assign(MessageID(control_.AddMessage(Inbox(), second)), store_);
  EXPECT_EQ(message->GetSubject().view(), u"Second");
}

TEST(RawAddressTest, TextBetweenTheLastAngleBrackets) {
  // In "a <b> <c>" the last pair counts. In "x> <y" the closing bracket stands before the opening
  // one, so the text is returned whole, while "<>" gives empty text.
  const std::pair<const char16_t*, const char16_t*> cases[] = {{u"Ann <ann@example.org>", u"ann@example.org"},
                                                               {u"ann@example.org", u"ann@example.org"},
                                                               {u"a <b> <c>", u"c"},
                                                               {u"x> <y", u"x> <y"},
                                                               {u"<>", u""}};
  for (const auto& [text, raw] : cases) EXPECT_EQ(MailMessage::GetRawAddress(BString(text)).view(), raw);
}

}  // namespace
}  // namespace mail_test
