#include "services/contacts/poom_query_result.h"

#include "services/database/exception.h"
#include "tests/services/contacts/contacts_fixture.h"

namespace contacts_test {
namespace {

class QueryResultTest : public ContactsFixture {
 protected:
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
  EXPECT_EQ(control_.ItemIndexes(), std::vector<std::int32_t>{3});
  EXPECT_EQ(contacts->GetItem(15), nullptr);  // beyond the reported contacts
  EXPECT_EQ(contacts->GetItem(-1), nullptr);
  EXPECT_EQ(control_.ItemIndexes().size(), 1u);

  control_.FailNth(Call::Item, 1, wintypes::E_OUTOFMEMORY);
  try {
    contacts->GetItem(0);
    FAIL() << "no exception";
  } catch (const Lumvik::Exception& exception) {
    EXPECT_EQ(exception.GetMessage(), BString(u"0x8007000e"));
    EXPECT_EQ(exception.GetFunction(), BString(u"Lumvik::services::contacts::PoomQueryResult::GetItem"));
  }

  PoomWhereCondition few = Condition(LastName, BString(u"C"));
  EXPECT_EQ(Database().Select(&few, nullptr)->GetCount(), 2);
}

TEST_F(QueryResultTest, WithoutCollectionGetItemThrows) {
  Database();
  boost::intrusive_ptr<PoomQueryResult> empty(new PoomQueryResult);
  EXPECT_EQ(empty->GetCount(), 0);
  try {
    empty->GetItem(0);
    FAIL() << "no exception";
  } catch (const Lumvik::Exception& exception) {
    EXPECT_EQ(exception.GetMessage(), BString(u"Item collection not initialized."));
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
  Add(u"Sentinel", u"Zed");  // handled after the edit
  ASSERT_TRUE(ui_.RunUntil([&] { return resets.count >= 1; }));
  ui_.RunPending();
  EXPECT_EQ(resets.count, 1);  // the edit fired nothing
  EXPECT_EQ(result->GetCount(), 2);
  EXPECT_EQ(control_.ItemIndexes().size(), 1u);
  EXPECT_EQ(result->GetItem(0)->GetFirstName().value, BString(u"Ana"));  // made again after the refresh
  EXPECT_EQ(control_.ItemIndexes().size(), 2u);
}

}  // namespace
}  // namespace contacts_test
