/*
 * Tests the contacts database as a whole: creating and ending the single instance, selecting,
 * storing, events and the chooser. The instance is made on first use and logs on to the store
 * then, so tests that make a later step fail touch Database() or add a contact beforehand.
 * Failures come back in two ways, as a DatabaseOperationResult or as an exception that carries the
 * HRESULT, and the tests fix which one applies where. Changes in the store are posted, so handlers
 * run only when the test pumps its UI thread.
 */
#include "services/contacts/poom_database.h"

#include <cstdio>
#include <cstdlib>

#include "services/contacts/poom_query_result.h"
#include "services/database/exception.h"
#include "tests/services/contacts/contacts_fixture.h"

namespace contacts_test {
namespace {

using namespace Lumvik::database;

class DatabaseTest : public ContactsFixture {
 protected:
  // Matches just the two ends of a record because the middle varies, such as the id given out or
  // the time taken.
  bool HasRecord(const std::string& start, const std::string& end) {
    const auto& records = log_.Records();
    return std::any_of(records.begin(), records.end(),
                       [&](const std::string& record) { return record.starts_with(start) && record.ends_with(end); });
  }
};

// An instance that failed to log on must not be kept, or the next call would return it half made.
// Two log-ons show that the second call started afresh, and the ids that it created its named
// properties.
TEST_F(DatabaseTest, InstanceThatCannotLogOnKeepsNothingAndRetries) {
  control_.FailNth(Call::Logon, 1);
  try {
    PoomDatabase::Instance();
    FAIL() << "no exception";
  } catch (const Lumvik::Exception& exception) {
    // The message is the HRESULT in hex; FailNth was given no code here, and E_FAIL comes back.
    EXPECT_EQ(exception.GetMessage(), BString(u"0x80004005"));
    EXPECT_EQ(exception.GetFunction(), BString(u"Lumvik::services::contacts::PoomDatabase::InitializePoom"));
    EXPECT_EQ(exception.GetLine(), 314);
  }
  EXPECT_NO_THROW(PoomDatabase::Instance());
  EXPECT_EQ(control_.Calls(Call::Logon), 2);
  EXPECT_NE(GetContactField(QorFavorite).propertyId, 0u);
  EXPECT_NE(GetContactField(DefaultContactMethodID).propertyId, 0u);
  EXPECT_TRUE(HasRecord("0|Contacts|Created an ID for QorFavorite (", ")\n"));
  EXPECT_TRUE(HasRecord("0|Contacts|Created an ID for QorFavoriteNumber (", ")\n"));
}

// The store is let go of when the process ends: a handler that runs after the
// database's own exit step sees the log-off.
TEST_F(DatabaseTest, LogsOffAtProcessExit) {
  // In this style the child process runs the test binary anew up to the death test instead of
  // carrying on from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit handlers run in reverse order of registration. Ours is registered before Database()
  // creates the instance, so it runs after the database's own exit step and can count the log-off.
  // The pointer is static because a handler for atexit cannot capture anything. The output must
  // show 0 log-offs before the exit and at least one after it.
  EXPECT_EXIT(
      {
        static TestControl* control = &control_;
        std::atexit([] { std::fprintf(stderr, "log-offs: %d\n", control->Calls(Call::Logoff)); });
        Database();
        std::fprintf(stderr, "before exit: %d\n", control->Calls(Call::Logoff));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "before exit: 0\nlog-offs: [1-9]");
}

// Restricting and sorting happen once, and later selects for favourites reuse the collection. As
// it is live, a result obtained earlier grows from 1 to 2 when Cy is added, and leaving out the
// sort order does not cause a new restriction.
TEST_F(DatabaseTest, FavouritesCollectionIsRestrictedOnceAndKept) {
  Add(u"Ann", u"Lee", true);
  Add(u"Bob", u"Ray");
  PoomWhereCondition favourites = Favourites();
  PoomSortBy sort;
  sort.SORTBY(BString(u"LastName"), Descending);
  const auto first = Database().Select(&favourites, &sort);
  const auto second = Database().Select(&favourites, &sort);
  EXPECT_EQ(control_.Calls(Call::Restrict), 1);
  EXPECT_EQ(control_.Calls(Call::Sort), 1);
  EXPECT_EQ(first->GetCount(), 1);

  Add(u"Cy", u"Moss", true);  // live: no new restriction
  EXPECT_EQ(second->GetCount(), 2);
  EXPECT_EQ(Database().Select(&favourites, nullptr)->GetCount(), 2);
  EXPECT_EQ(control_.Calls(Call::Restrict), 1);
  EXPECT_TRUE(HasRecord("0|Contacts|Select took ", " to process\n"));
}

TEST_F(DatabaseTest, SelectThrowsWhenTheFolderCannotList) {
  // Creates the instance first, so that the armed failure meets Select and not the set-up.
  Database();
  control_.FailNth(Call::GetItems, 1, wintypes::E_OUTOFMEMORY);
  try {
    Database().Select(nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const Lumvik::Exception& exception) {
    EXPECT_EQ(exception.GetMessage(), BString(u"0x8007000e"));
    EXPECT_EQ(exception.GetLine(), 74);
  }
  control_.FailNth(Call::Restrict, 1);
  Add(u"Ann", u"Lee");
  PoomWhereCondition nobody = Condition(FirstName, BString(u"Nobody"));
  // A failed restriction does not throw: the select falls back to the whole folder and finds Ann,
  // although nobody matches the condition.
  EXPECT_EQ(Database().Select(&nobody, nullptr)->GetCount(), 1);  // unrestricted
}

TEST_F(DatabaseTest, InsertUpdateDeleteResults) {
  PoomContact nothingChanged;
  // Inserting a contact without changes succeeds but stores nothing and leaves it unbound, which
  // is why Update and Delete then fail.
  EXPECT_EQ(Database().Insert(&nothingChanged), Success);
  EXPECT_FALSE(nothingChanged.GetItem());
  EXPECT_EQ(control_.ContactCount(), 0);
  EXPECT_EQ(Database().Update(&nothingChanged), Unknown);
  EXPECT_EQ(Database().Delete(&nothingChanged), DoesNotExist);

  struct Case {
    wintypes::HRESULT failure;
    DatabaseOperationResult result;
  };
  // E_FAIL from writing the values is reported as BadField and E_OUTOFMEMORY as Unknown. In both
  // cases the contact stays unbound, and the count of two further down shows that no half-made
  // item was left in the store.
  for (const Case& test : {Case{wintypes::E_FAIL, BadField}, Case{wintypes::E_OUTOFMEMORY, Unknown}}) {
    PoomContact contact;
    contact.SetFirstName(BString(u"Rejected"));
    control_.FailNth(Call::SetProps, 1, test.failure);
    EXPECT_EQ(Database().Insert(&contact), test.result);
    EXPECT_FALSE(contact.GetItem());
  }

  PoomContact contact;
  contact.SetFirstName(BString(u"Ann"));
  ASSERT_EQ(Database().Insert(&contact), Success);
  const auto firstItem = contact.GetItem();
  ASSERT_TRUE(firstItem);
  contact.SetLastName(BString(u"Lee"));  // written at once: bound
  // Lets the title's write fail, so that it is still a pending change when Insert is called.
  control_.FailNth(Call::Save, 1);
  contact.SetTitle(BString(u"Dr"));
  ASSERT_EQ(Database().Insert(&contact), Success);  // a second contact with only the changed value
  // Inserting a bound contact adds another item but does not move the object over to it; later
  // changes still go to the first item.
  EXPECT_EQ(contact.GetItem(), firstItem);
  EXPECT_EQ(control_.ContactCount(), 2);

  control_.FailNth(Call::Save, 1);
  contact.SetSuffix(BString(u"Jr"));
  // Each armed failure is used up by one Save: the first by setting the suffix, this one by the
  // first Update. The second Update then gets through with the change still pending.
  control_.FailNth(Call::Save, 1);
  EXPECT_EQ(Database().Update(&contact), Unknown);
  EXPECT_EQ(Database().Update(&contact), Success);

  // Failing to create the item throws, unlike a failure to write its values, which is returned as
  // a result.
  control_.FailNth(Call::CreateItem, 1);
  try {
    Database().Insert(&contact);
    FAIL() << "no exception";
  } catch (const Lumvik::Exception& exception) {
    EXPECT_EQ(exception.GetFunction(), BString(u"Lumvik::services::contacts::PoomDatabase::Insert"));
    EXPECT_EQ(exception.GetLine(), 131);
  }
}

// The handlers read the contact when the event is run, not when it is posted. Bob is deleted in
// between, so his creation is dropped and just the deletion is seen; his id is the one after
// Ann's.
TEST_F(DatabaseTest, EventsComeOnTheUiThreadForTheContactsFolderOnly) {
  Database();
  std::vector<std::string> seen;
  struct Handler {
    std::vector<std::string>* seen;
    void Created(PoomContact* contact) {
      seen->push_back("created " + text::Utf16ToUtf8(contact->GetFirstName().value.view()));
    }
    void Changed(PoomContact* contact) {
      seen->push_back("changed " + text::Utf16ToUtf8(contact->GetFirstName().value.view()));
    }
    void Deleted(std::uint32_t oid) { seen->push_back("deleted " + std::to_string(oid)); }
  } handler{&seen};
  Database().OnContactCreated.ConnectMember(&handler, &Handler::Created);
  Database().OnContactChanged.ConnectMember(&handler, &Handler::Changed);
  Database().OnContactDeleted.ConnectMember(&handler, &Handler::Deleted);

  const pim::Oid oid = Add(u"Ann", u"Lee");
  EXPECT_TRUE(seen.empty());  // posted, not yet run
  ASSERT_TRUE(ui_.RunUntil([&] { return seen.size() == 1; }));
  control_.Notify(pim::kChanged, oid, 3);  // another folder: nothing
  PoomContact contact;
  contact.SetFirstName(BString(u"Bob"));
  ASSERT_EQ(Database().Insert(&contact), Success);
  ASSERT_EQ(Database().Delete(&contact), Success);  // gone before its creation is handled: not reported
  // Made last so that its event marks the end: once it arrives, those posted before it have been
  // handled.
  control_.EditContact(oid, {{GetContactField(FirstName).propertyId, false, std::u16string(u"Ana")}});
  ASSERT_TRUE(ui_.RunUntil([&] { return seen.size() >= 3; }));  // the edit comes last
  // Runs whatever is still queued, so that a surplus event would make the exact comparison fail.
  ui_.RunPending();
  const std::vector<std::string> expected{"created Ann", "deleted " + std::to_string(oid + 1), "changed Ana"};
  EXPECT_EQ(seen, expected);
}

TEST_F(DatabaseTest, LookupsChooserAndSaveNumber) {
  const pim::Oid oid = control_.AddContact(
      {{GetContactField(FirstName).propertyId, false, std::u16string(u"Ann")},
       {GetContactField(HomeTelephoneNumber).propertyId, false, std::u16string(u"+1 (425) 555-0101")}});
  EXPECT_EQ(Database().GetContactByID(oid)->GetFirstName().value, BString(u"Ann"));
  EXPECT_FALSE(Database().GetContactByID(oid + 1));
  // Punctuation does not count in the comparison, and the stored number's leading "+1" may be
  // missing from the one looked up.
  EXPECT_EQ(Database().GetContactByNumber(BString(u"425.555.0101"))->GetFirstName().value, BString(u"Ann"));
  EXPECT_FALSE(Database().GetContactByNumber(BString(u"555-0199")));

  // The owner window is static and outlives the test, so it is set back to 0 at the end. Both the
  // chooser and the saving of a number receive it.
  PoomDatabase::SetOwnerWindow(42);
  EXPECT_FALSE(Database().PickContact(false));  // the user chose nothing
  // The answer names a contact and the property picked for it; that property is then stored as the
  // contact's default method.
  control_.AnswerChooser(wintypes::S_OK, {oid, GetContactField(HomeTelephoneNumber).propertyId});
  const auto picked = Database().PickContact(true);
  ASSERT_TRUE(picked);
  const auto requests = control_.ChooserRequests();
  // The cancelled request is recorded too. Without a required method the list of properties is
  // empty; with one it holds 14, the mobile number first.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].requiredProperties.empty());
  ASSERT_EQ(requests[1].requiredProperties.size(), 14u);
  EXPECT_EQ(requests[1].requiredProperties[0], GetContactField(MobileTelephoneNumber).propertyId);
  EXPECT_EQ(requests[1].owner, 42u);
  EXPECT_EQ(control_.ReadValue(oid, GetContactField(DefaultContactMethodID).propertyId),
            pim::Value(GetContactField(HomeTelephoneNumber).propertyId));

  Database().SaveNumberToContact(BString(u"555-0100"));  // not installed: nothing
  control_.InstallSaveNumber(true);
  Database().SaveNumberToContact(BString(u"555-0101"));
  // Only the second number appears, since the first was passed on before the feature was installed
  // and is not kept for later.
  const std::vector<std::pair<win::HWND, std::u16string>> saved{{42, u"555-0101"}};
  EXPECT_EQ(control_.SavedNumbers(), saved);
  PoomDatabase::SetOwnerWindow(0);
}

}  // namespace
}  // namespace contacts_test
