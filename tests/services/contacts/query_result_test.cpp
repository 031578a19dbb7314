/*
 * Checks the list of contacts a query returns: how many it reports, when it creates them, and how
 * it follows changes in the store. The store's control_ records the index of each item fetched and
 * can make a fetch fail, so laziness shows as a count of fetches. Changes reach a result as
 * notifications handled on the UI loop, so a test that changes the store has to run that loop
 * before it looks at events or refreshed counts. The last test writes to the database file through
 * a connection of its own, as another process would.
 */
#include "services/contacts/poom_query_result.h"

#include "platform/sqlite/sqlite.h"
#include "platform/text/utf.h"
#include "services/database/exception.h"
#include "tests/services/contacts/contacts_fixture.h"
#include "tests/support/window_test_support.h"

namespace contacts_test {
namespace {

std::string Utf8(const BString& text) { return text::Utf16ToUtf8(std::u16string(text.view())); }

class QueryResultTest : public ContactsFixture {
 protected:
  // Last names run from A to Z and start over, so 40 contacts give A to N twice and O to Z once.
  void AddMany(int count) {
    for (int i = 0; i < count; ++i) Add(u"Person", std::u16string(1, static_cast<char16_t>(u'A' + i % 26)).c_str());
  }
};

TEST_F(QueryResultTest, ReportsAtMostFifteenAndCreatesContactsLazily) {
  AddMany(40);
  const auto result = Database().Select(nullptr, nullptr);
  auto* contacts = static_cast<PoomQueryResult*>(result.get());
  EXPECT_EQ(contacts->GetCount(), 15);
  EXPECT_EQ(contacts->GetTotalCount(), 40);

  PoomContact* third = contacts->GetItem(2);
  ASSERT_TRUE(third);
  EXPECT_EQ(contacts->GetItem(2), third);
  // The store counts items from 1, so GetItem(2) fetches index 3. There is one entry for two calls
  // because the second was answered with the contact already made.
  EXPECT_EQ(control_.ItemIndexes(), std::vector<std::int32_t>{3});
  EXPECT_EQ(contacts->GetItem(15), nullptr);  // beyond the reported contacts
  EXPECT_EQ(contacts->GetItem(-1), nullptr);
  // Indexes out of range are answered without asking the store.
  EXPECT_EQ(control_.ItemIndexes().size(), 1u);

  // Contact 0 has not been made yet, so asking for it has to go to the store and meets the
  // failure. Contact 2 would be answered without a fetch and would not throw.
  control_.FailNth(Call::Item, 1, wintypes::E_OUTOFMEMORY);
  try {
    contacts->GetItem(0);
    FAIL() << "no exception";
  } catch (const Lumvik::Exception& exception) {
    EXPECT_EQ(exception.GetMessage(), BString(u"0x8007000e"));
    EXPECT_EQ(exception.GetFunction(), BString(u"Lumvik::services::contacts::PoomQueryResult::GetItem"));
  }

  // The last name C falls on the contacts numbered 2 and 28, so two match, well below the limit of
  // fifteen.
  PoomWhereCondition few = Condition(LastName, BString(u"C"));
  EXPECT_EQ(Database().Select(&few, nullptr)->GetCount(), 2);
}

// A result a script keeps until its state closes goes after the database is
// let go at process exit, and ends cleanly.
TEST_F(QueryResultTest, AResultKeptPastTheDatabaseEndsCleanly) {
  AddMany(2);
  auto result = Database().Select(nullptr, nullptr);
  ASSERT_EQ(result->GetCount(), 2);
  DestroyContactDatabaseForTesting();
  // Letting the result go is the check itself: releasing it must not touch the database destroyed
  // above.
  result.reset();
}

TEST_F(QueryResultTest, WithoutCollectionGetItemThrows) {
  Database();
  // Made directly and not by Select, so it has no collection behind it. It counts as empty, yet
  // GetItem(0) throws where an ordinary result gives nullptr for an index out of range.
  boost::intrusive_ptr<PoomQueryResult> empty(new PoomQueryResult);
  EXPECT_EQ(empty->GetCount(), 0);
  try {
    empty->GetItem(0);
    FAIL() << "no exception";
  } catch (const Lumvik::Exception& exception) {
    EXPECT_EQ(exception.GetMessage(), BString(u"Item collection not initialized."));
    // The line is part of the expected exception, so it has to stay 62 even when the throwing code
    // moves.
    EXPECT_EQ(exception.GetLine(), 62);
  }
}

TEST_F(QueryResultTest, CountChangeRefreshesAndAnEditDoesNot) {
  const pim::Oid ann = Add(u"Ann", u"Lee");
  const auto result = Database().Select(nullptr, nullptr);
  FiringCounter resets;
  result->CollectionReset.ConnectMember(&resets, &FiringCounter::OnChanged);
  PoomContact* before = result->GetItem(0);
  ASSERT_TRUE(before);

  control_.EditContact(ann, {{GetContactField(FirstName).propertyId, false, std::u16string(u"Ana")}});
  // An event that should not fire cannot be waited for. Waiting for the reset of this later
  // addition shows that the edit has been handled too.
  Add(u"Sentinel", u"Zed");  // handled after the edit
  ASSERT_TRUE(ui_.RunUntil([&] { return resets.count >= 1; }));
  // Runs whatever is still queued, so that a second reset arriving late would be counted.
  ui_.RunPending();
  EXPECT_EQ(resets.count, 1);  // the edit fired nothing
  EXPECT_EQ(result->GetCount(), 2);
  // The refresh itself fetches nothing; the one fetch is still that of the contact asked for
  // before the edit.
  EXPECT_EQ(control_.ItemIndexes().size(), 1u);
  EXPECT_EQ(result->GetItem(0)->GetFirstName().value, BString(u"Ana"));  // made again after the refresh
  EXPECT_EQ(control_.ItemIndexes().size(), 2u);
}

// Another process writing contacts.db: the running shell hears of it on its
// UI thread's loop, and its results follow.
TEST_F(QueryResultTest, ChangesAnotherProcessMakesReachTheStoreAndItsResults) {
  Add(u"Ann", u"Lee");
  const auto result = Database().Select(nullptr, nullptr);
  ASSERT_EQ(result->GetCount(), 1);
  // Without this, Ann's creation would be told after the handlers below are connected and would be
  // taken for the other process's change.
  ui_.RunPending();  // Ann's own notification
  FiringCounter resets;
  result->CollectionReset.ConnectMember(&resets, &FiringCounter::OnChanged);
  struct Seen {
    // Takes the name during the event and keeps no pointer to the contact, so the test does not
    // depend on how long the contact lives.
    void OnCreated(PoomContact* contact) { created.push_back(Utf8(contact->GetFirstName().value)); }
    void OnDeleted(std::uint32_t oid) { deleted.push_back(oid); }
    std::vector<std::string> created;
    std::vector<std::uint32_t> deleted;
  } seen;
  auto& created = seen.created;
  auto& deleted = seen.deleted;
  Database().OnContactCreated.ConnectMember(&seen, &Seen::OnCreated);
  Database().OnContactDeleted.ConnectMember(&seen, &Seen::OnDeleted);
  // Runs the window messages and the dispatcher's queue between checks, since the news may need
  // both to get through.
  const auto runUiUntil = [&](const std::function<bool()>& done) {
    return MainDispatcher::WaitUntil(done, [&] {
      wintest::Pump();
      ui_.RunPending();
    });
  };

  sqlite::Connection other = sqlite::OpenShared(root_ / "contacts.db", "another process");
  other.Execute("INSERT INTO items(oid) VALUES(50)");
  sqlite::Statement name(other, "INSERT INTO props(oid, prop, value) VALUES(50, ?, ?)");
  name.Bind(1, static_cast<std::int64_t>(GetContactField(FirstName).propertyId)).Bind(2, u"Outside").Run();
  ASSERT_TRUE(runUiUntil([&] { return !created.empty() && resets.count >= 1; }));
  EXPECT_EQ(created, std::vector<std::string>{"Outside"});
  EXPECT_EQ(result->GetCount(), 2);
  EXPECT_EQ(result->GetItem(1)->GetFirstName().value, BString(u"Outside"));

  other.Execute("DELETE FROM props WHERE oid = 50; DELETE FROM items WHERE oid = 50");
  // Waits for the event and for the count, so the order in which the store and the result hear of
  // the deletion does not matter.
  ASSERT_TRUE(runUiUntil([&] { return !deleted.empty() && result->GetCount() == 1; }));
  EXPECT_EQ(deleted, std::vector<std::uint32_t>{50});
}

}  // namespace
}  // namespace contacts_test
