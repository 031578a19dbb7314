// Page scripts reading mail accounts, messages and SMS conversations through
// "messaging_svc", on a test movie of the engine stand-in with a list, and
// the accounts, messages and conversation entries a script keeps while their
// sources change or go.
#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "foundation/binding/binding.h"
#include "molvo/list.h"
#include "platform/device/device_path.h"
#include "platform/mapi/test_control.h"
#include "platform/pim/test_control.h"
#include "platform/telephony/test_control.h"
#include "services/contacts/poom_database.h"
#include "services/shell/shell.h"
#include "swig/core/core_module.h"
#include "swig/messaging/messaging_module.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/molvo_fixture.h"
#include "tests/support/window_test_support.h"

namespace {

using swigtest::ExpectGlobals;
using swigtest::Global;
using swigtest::RunLua;

// The scripts spell this number out as the threader's address, so both have to change together for
// a conversation to find its messages.
constexpr char16_t kNumber[] = u"+15550111";
// Times count 100-nanosecond ticks: 24 * 3600 * 10,000,000 = 864,000,000,000.
constexpr std::uint64_t kDay = 864000000000ULL;
// A whole multiple of kDay is midnight UTC. Adding up to 23 hours therefore stays on the same day,
// while taking away a single hour lands on the day before.
constexpr std::uint64_t kMarch1 = 154900 * kDay;  // 2025-02-05 00:00 UTC
constexpr std::uint64_t kHour = kDay / 24;

// A bubble for each message and a day line for each header.
const std::string kChatMovie = R"(<movie library="Chat">
  <character id="1" name="Bubble" type="ComponentClipCharacter"><component name="text" width="180" height="30"/></character>
  <character id="2" name="Day" type="ComponentClipCharacter"><component name="day" width="180" height="12"/></character>
  <root><list name="list" width="200" height="400" itemheight="30"/></root>
</movie>)";

// Gives a test an empty device directory, an SMS store, a mail account and a movie with one list,
// and runs its scripts in that movie's own Lua state. Tests put messages into the SMS store
// natively, read them from script, and call Settle where notifications have to arrive in between.
class MessagingModuleTest : public molvo_test::ListMovieTest {
 protected:
  const std::string& Manifest() const override { return kChatMovie; }
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/lumvik-messaging-XXXXXX";
    root_ = mkdtemp(pattern);
    // The root is switched before anything is reopened or added, so whatever is kept on the device
    // starts in an empty directory.
    device::SetRoot(root_);
    mapi::testing::Control::Reopen();
    pim::testing::TestControl::Reopen();
    // The device's own number differs from kNumber, so the messages in the tests come from another
    // party.
    telephony_.SetLines({{u"Cellular Line", u"+15550100"}});
    sms_ = mapi_.AddStore(u"SMS");
    mapi_.SetStoreTransport(sms_, u"SMS");
    // This is the one account that the account listing finds; the SMS store is not counted among
    // them.
    mapi_.SetStoreTransport(mapi_.AddStore(u"Work"), u"IMAP4");
    // The movie and its list exist only after this call, so the Lua state and everything placed in
    // it have to come later.
    ListMovieTest::SetUp();
    L = movie_->GetLuaState();
    Lumvik::PreloadScriptModule(L, "core", Lumvik::Bindings::kCoreModule.open);
    Lumvik::PreloadScriptModule(L, "messaging_svc", Lumvik::Bindings::kMessagingModule.open);
    // The false leaves ownership with the fixture: the tests go on using list_ natively, so
    // collecting the script's reference must not delete it.
    swigrt::PushObject(L, list_, swigrt::TypeOf<molvo::List>(), false);
    lua_setglobal(L, "list");
    list_->SetContext(movie_.get());
    // The helper finds a collection's length by asking for items from 0 until GetItem returns nil.
    // A script that stores its result in a global named count replaces the helper and cannot call
    // it again in that state.
    ASSERT_EQ(RunLua(L,
                     "require 'core'\nrequire 'messaging_svc'\n"
                     "function count(collection)\n"
                     "  local n = 0\n"
                     "  while collection:GetItem(n) do n = n + 1 end\n"
                     "  return n\n"
                     "end"),
              "");
  }
  // Users go before what they use: first the movie with the script objects in its Lua state, then
  // the contact database, then the store beneath it. The directory is deleted last, once the
  // device root no longer points to it.
  void TearDown() override {
    ListMovieTest::TearDown();
    Lumvik::services::contacts::DestroyContactDatabaseForTesting();
    pim::testing::TestControl::Reopen();
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }
  // Lets the store's notifications, the arrival timer and the deferred checks run.
  void Settle() {
    // Work done in one turn can post more work or start a timer, so the steps repeat. The clock is
    // advanced by 1.5 seconds in total without waiting, and the last dispatch picks up what the
    // final timers and window messages posted.
    for (int turn = 0; turn < 3; ++turn) {
      dispatcher_.DispatchAll();
      clock_.Advance(std::chrono::milliseconds(500));
      wintest::Pump();
    }
    dispatcher_.DispatchAll();
  }
  // Puts a message straight into the SMS inbox, whatever its class, and returns the id that later
  // deletes or moves it. The text is stored as the subject, and no body is set, so what a
  // conversation entry returns from GetMessageBody is this subject.
  mapi::EntryId Add(const char16_t* messageClass, const char16_t* text, std::uint64_t time) {
    mapi::testing::MessageData message;
    message.messageClass = messageClass;
    message.sender = kNumber;
    message.senderAddress = kNumber;
    message.subject = text;
    message.deliveryTime = time;
    message.size = 1234;
    return mapi_.AddMessage(mapi_.Folder(sms_, mapi::testing::FolderKind::Inbox), message);
  }

  std::filesystem::path root_;
  telephony::testing::TestControl telephony_;
  mapi::testing::Control mapi_;
  mapi::EntryId sms_;
  // Borrowed from the movie, so it is not closed here and must not be used after
  // ListMovieTest::TearDown.
  lua_State* L = nullptr;
};

TEST_F(MessagingModuleTest, AccountsConstantsAndTheOverloadMessage) {
  // Inserting an account is refused with a result code, 5, and raises no error. SetHeaderComponent
  // also needs a component id, so the call with two arguments matches no overload; pcall catches
  // the error so that its text can be examined.
  ASSERT_EQ(RunLua(L,
                   "local accounts = MailAccountDatabase(nil):Select(nil, nil)\n"
                   "count = count(accounts)\n"
                   "name = accounts:GetItem(0):GetAccountName()\n"
                   "unread = accounts:GetItem(0):GetUnreadMessages()\n"
                   "refused = MailAccountDatabase(nil):Insert(accounts:GetItem(0))\n"
                   "types = MessageType_Email .. MessageType_SMS .. MessageType_MMS .. MessageType_Other\n"
                   "raw = MailMessage_GetRawAddress('Ann <ann@example.com>')\n"
                   "local generator = SequentialLibraryGeneratorIThreadedMessage(MessageThreader('t', '1', nil),\n"
                   "  molvo.movie, 'Chat', 1)\n"
                   "local ok, message = pcall(generator.SetHeaderComponent, generator, molvo.movie, 'Chat')\n"
                   "overload = message"),
            "");
  ExpectGlobals(L, {{"count", "1"},
                    {"name", "Work"},
                    {"unread", "-1"},
                    {"refused", "5"},
                    {"types", "0123"},
                    {"raw", "ann@example.com"}});
  // Only part of the text is searched for, so the rest of the message can change without failing
  // the test.
  EXPECT_NE(
      Global(L, "overload")
          .find("No matching function for overloaded 'SequentialLibraryGeneratorIThreadedMessage_SetHeaderComponent'"),
      std::string::npos)
      << Global(L, "overload");
}

TEST_F(MessagingModuleTest, MessagesAreBoxedInSizeAndShownInTheShellByType) {
  // The picture message is an hour newer, so with the descending sort it is item 0 and the SMS is
  // item 1.
  Add(u"IPM.MMS", u"picture", kMarch1);
  Add(u"IPM.SMStext", u"text", kMarch1 - kHour);
  std::vector<std::int32_t> locations;
  struct Recorder {
    std::vector<std::int32_t>* locations;
    void Navigated(std::int32_t location) { locations->push_back(location); }
  } recorder{&locations};
  Lumvik::Services::Shell::OnNavigateTo().ConnectMember(&recorder, &Recorder::Navigated);
  // The size reaches the script as a boxed ULONG, a userdata that Lua cannot use as a number,
  // while the message type is a plain number, 2 for an MMS.
  ASSERT_EQ(RunLua(L,
                   "local database = MailDatabase('SMS', nil)\n"
                   "local sort = MailSortBy()\n"
                   "sort:SORTBY('DeliveryTime', SortDirection_Descending)\n"
                   "local messages = database:Select(nil, sort)\n"
                   "local mms = messages:GetItem(0)\n"
                   "size = type(mms:GetSize()) .. ' ' .. swig_type(mms:GetSize())\n"
                   "kind = mms:GetMessageType()\n"
                   "mms:ShowMessageInShell()\n"
                   "messages:GetItem(1):ShowMessageInShell()"),
            "");
  // The event is reached through a static function and outlives this test, whereas the recorder
  // and its vector are locals, so the handler has to come off before they go out of scope.
  Lumvik::Services::Shell::OnNavigateTo().DisconnectMember(&recorder, &Recorder::Navigated);
  ExpectGlobals(L, {{"size", "userdata ULONG *"}, {"kind", "2"}});
  EXPECT_EQ(locations, std::vector<std::int32_t>{16}) << "only the SMS names a shell location";
  EXPECT_EQ(mapi_.Displays().size(), 2u) << "both are displayed";
}

TEST_F(MessagingModuleTest, AConversationIsGroupedByDayAndFollowsNewMessages) {
  // Both messages arrive at 01:00, one day apart, so they have the same time of day and only a
  // comparison of dates can separate them.
  Add(u"IPM.SMStext", u"older", kMarch1 - kDay + kHour);
  Add(u"IPM.SMStext", u"morning", kMarch1 + kHour);
  // Ids 1 and 2 are the bubble and day characters of the movie above. The group function returns 0
  // to stay in the group and 1 to start a new one; the "and 0 or 1" form works because 0 counts as
  // true in Lua. The handlers are connected before the generator is given to the list, so that
  // none of the creations they record is missed.
  ASSERT_EQ(RunLua(L,
                   "thread = MessageThreader('chat', '+15550111', nil)\n"
                   "generator = SequentialLibraryGeneratorIThreadedMessage(thread, molvo.movie, 'Chat', 1)\n"
                   "generator:SetHeaderComponent(molvo.movie, 'Chat', 2)\n"
                   "generator.GroupFunction:Connect(function(current, previous)\n"
                   "  return current:GetReceivedTime():IsSameDay(previous:GetReceivedTime()) and 0 or 1\n"
                   "end)\n"
                   "generator.ExtendCanCreateHeaders:Connect(function(handled) handled.value = true return true end)\n"
                   "made = ''\n"
                   "generator.HeaderCreated:Connect(function(entry) made = made .. 'day;' end)\n"
                   "generator.ItemCreated:Connect(function(entry) made = made .. entry:GetMessageBody() .. ';' end)\n"
                   "list:SetGenerator(generator)"),
            "");
  // The conversation first has to take in the stored messages; only then can the list's update
  // create components for them.
  Settle();
  list_->Update();
  // Entries run from newest to oldest. The first one opens with a day line, and "older" gets its
  // own because its date differs from that of "morning".
  EXPECT_EQ(Global(L, "made"), "day;morning;day;older;");

  ASSERT_EQ(RunLua(L, "made = ''"), "");
  // At 20:00 on the day of "morning" the message is the newest entry but belongs to a day already
  // shown. A day line is created again above the new top entry, while the older bubbles are not
  // made a second time.
  mapi_.DeliverSms(sms_, kNumber, u"evening", kMarch1 + 20 * kHour);
  Settle();
  list_->Update();
  EXPECT_EQ(Global(L, "made"), "day;evening;") << "the new message opens the list under its day";
  // A conversation entry names its type with the text "SMS", unlike a mail message, whose
  // GetMessageType returns a number.
  ASSERT_EQ(RunLua(L,
                   "newest = thread:GetItem(0):GetMessageBody() .. ' of ' .. count(thread)\n"
                   "copyKind = thread:GetItem(0):GetMessageType()"),
            "");
  ExpectGlobals(L, {{"newest", "evening of 3"}, {"copyKind", "SMS"}});
  // The list lets go of the generator while the script state with its handlers still exists, ahead
  // of the teardown.
  ASSERT_EQ(RunLua(L, "list:SetGenerator(nil)"), "");
}

}  // namespace

namespace {

TEST_F(MessagingModuleTest, JoinedMailConditionsSelectTogether) {
  Add(u"IPM.SMStext", u"lunch", kMarch1);
  Add(u"IPM.SMStext", u"meeting", kMarch1 - kHour);
  Add(u"IPM.SMStext", u"other", kMarch1 - 2 * kHour);
  // The message "other" shows that the Or condition does not simply select everything, and the And
  // of two different subjects can match nothing, so it gives an empty text. Because a joined
  // condition passes to the one that joins it, a condition joined into itself would have to own
  // itself; the call raises an error instead.
  ASSERT_EQ(RunLua(L,
                   "local function subjectIs(text)\n"
                   "  local condition = MailWhereCondition()\n"
                   "  condition:SetCondition('Subject', Operator_Equals, text)\n"
                   "  return condition\n"
                   "end\n"
                   "local function subjects(where)\n"
                   "  local sort = MailSortBy()\n"
                   "  sort:SORTBY('DeliveryTime', SortDirection_Descending)\n"
                   "  local messages = MailDatabase('SMS', nil):Select(where, sort)\n"
                   "  local found = {}\n"
                   "  for i = 0, count(messages) - 1 do found[#found + 1] = messages:GetItem(i):GetSubject() end\n"
                   "  return table.concat(found, ',')\n"
                   "end\n"
                   "either = subjectIs('lunch')\n"
                   "either:Join(BooleanOperator_Or, subjectIs('meeting'))\n"
                   "collectgarbage()  -- the joined condition is the joining one's now\n"
                   "joined = subjects(either)\n"
                   "local both = subjectIs('lunch')\n"
                   "both:Join(BooleanOperator_And, subjectIs('meeting'))\n"
                   "none = subjects(both)\n"
                   "local ok, message = pcall(either.Join, either, BooleanOperator_And, either)\n"
                   "itself = message"),
            "");
  ExpectGlobals(L, {{"joined", "lunch,meeting"}, {"none", ""}, {"itself", "A condition cannot be joined into itself"}});
}

// What happens in the store behind the script's back to the newest message
// ("lunch"; "older" stays) before the kept object is used.
enum StoreChange { kNoChange, kDeleteLunch, kMoveLunchToDrafts };

// A kept account, message or conversation entry reads its last values
// whatever happens to the result, threader or store it came from; a message
// gone from the store cannot be deleted again (1: DoesNotExist).
class MessagingKeptObjectTest : public MessagingModuleTest,
                                public ::testing::WithParamInterface<swigtest::NamedKeptCase> {
 protected:
  void SetUp() override {
    MessagingModuleTest::SetUp();
    // This message is an hour newer, so it is item 0 in both newestFirst() and the thread, and
    // "older" is item 1. The case strings depend on these positions.
    lunch_ = Add(u"IPM.SMStext", u"lunch", kMarch1);
    Add(u"IPM.SMStext", u"older", kMarch1 - kHour);
    ASSERT_EQ(RunLua(L,
                     "function newestFirst()\n"
                     "  local sort = MailSortBy()\n"
                     "  sort:SORTBY('DeliveryTime', SortDirection_Descending)\n"
                     "  return MailDatabase('SMS', nil):Select(nil, sort)\n"
                     "end\n"
                     "thread = MessageThreader('chat', '+15550111', nil)"),
              "");
    Settle();  // the conversation takes in its messages
  }
  mapi::EntryId lunch_;
};

TEST_P(MessagingKeptObjectTest, ReadsItsLastValues) {
  // The callback changes the store natively once the object is kept, and kNoChange matches neither
  // test. Settling afterwards lets results and threader hear of the change, so the expression is
  // read against their updated state.
  swigtest::ExpectKept(L, GetParam().kept, {.afterChange = [&] {
                         const int change = GetParam().nativeChange;
                         if (change == kDeleteLunch) mapi_.DeleteMessage(lunch_);
                         if (change == kMoveLunchToDrafts)
                           mapi_.MoveMessage(lunch_, mapi_.Folder(sms_, mapi::testing::FolderKind::Drafts));
                         Settle();
                       }});
}

// Expected texts are several answers run together. "lunch11" is the subject, then one message left
// in the result, then 1 from the refused delete. In "older1" the 1 is the message type, SMS, and
// in "Work-1" the -1 is the account's unread count. "lunch1true" means that the entry still reads
// its text, one entry remains, and deleting it a second time returns nil.
INSTANTIATE_TEST_SUITE_P(
    Messaging, MessagingKeptObjectTest,
    ::testing::Values(
        swigtest::NamedKeptCase{
            "MessageDeletedInTheStore",
            {"result = newestFirst(); kept = result:GetItem(0)", "",
             "kept:GetSubject() .. count(result) .. MailDatabase('SMS', nil):Delete(kept)", "lunch11"},
            kDeleteLunch},
        swigtest::NamedKeptCase{
            "MessageMovedOutOfTheResult",
            {"result = newestFirst(); kept = result:GetItem(0)", "", "kept:GetSubject() .. count(result)", "lunch1"},
            kMoveLunchToDrafts},
        swigtest::NamedKeptCase{
            "MessageAfterItsResultIsCollected",
            {"kept = newestFirst():GetItem(1)", "", "kept:GetSubject() .. kept:GetMessageType()", "older1"}},
        swigtest::NamedKeptCase{"MessageIDAfterItsMessageIsDropped",
                                {"result = newestFirst(); kept = result:GetItem(0):GetID()", "result = nil",
                                 "MailDatabase('SMS', nil):CompareIDs(kept, kept)", "true"},
                                kDeleteLunch},
        swigtest::NamedKeptCase{"EntryWhoseMessageIsDeletedInTheStore",
                                {"kept = thread:GetItem(0)", "", "kept:GetMessageBody() .. count(thread)", "lunch1"},
                                kDeleteLunch},
        swigtest::NamedKeptCase{
            "EntryDeletedThroughItsThreader",
            {"kept = thread:GetItem(0)", "thread:Delete(kept)",
             "kept:GetMessageBody() .. count(thread) .. tostring(thread:Delete(kept) == nil)", "lunch1true"}},
        swigtest::NamedKeptCase{
            "EntryAfterDeleteThread",
            {"kept = thread:GetItem(1)", "thread:DeleteThread()", "kept:GetMessageBody() .. count(thread)", "older0"}},
        swigtest::NamedKeptCase{
            "EntryAfterItsThreaderIsCollected",
            {"kept = thread:GetItem(0)", "thread = nil", "kept:GetMessageBody() .. kept:GetMessageType()", "lunchSMS"}},
        swigtest::NamedKeptCase{"EntryIDAfterItsThreaderIsCollected",
                                {"kept = thread:GetItem(0):GetMessageID()", "thread = nil",
                                 "MailDatabase('SMS', nil):CompareIDs(kept, kept)", "true"}},
        swigtest::NamedKeptCase{
            "DatabaseAfterItsThreaderIsCollected",
            {"kept = thread:GetMailDatabase()", "thread = nil", "kept:GetUnreadMessageCount()", "2"}},
        swigtest::NamedKeptCase{"AccountAfterItsResultIsCollected",
                                {"kept = MailAccountDatabase(nil):Select(nil, nil):GetItem(0)", "",
                                 "kept:GetAccountName() .. kept:GetUnreadMessages()", "Work-1"}}),
    swigtest::KeptCaseName);

}  // namespace
