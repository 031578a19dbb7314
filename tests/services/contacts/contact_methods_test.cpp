// The default contact method and reaching a contact through the phone and
// the message composer.
#include "platform/mapi/test_control.h"
#include "platform/phone/test_control.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"
#include "services/contacts/poom_contact.h"
#include "tests/services/contacts/contacts_fixture.h"

namespace contacts_test {
namespace {

// Adds recorders for placed calls and composed messages to the contacts fixture, so each test can
// also assert that the other channel stayed unused. The registry is reopened inside the base
// fixture's span: after its SetUp and before its TearDown.
class ContactMethodsTest : public ContactsFixture {
 protected:
  void SetUp() override {
    ContactsFixture::SetUp();
    winreg::testing::Reopen();
  }
  void TearDown() override {
    winreg::testing::Reopen();
    ContactsFixture::TearDown();
  }

  // A stored contact filed as Ann with the given texts.
  std::unique_ptr<PoomContact> Contact(std::vector<std::pair<ContactPropertyID, const char16_t*>> texts,
                                       std::optional<ContactPropertyID> storedDefault = std::nullopt) {
    // The contact is written to the store first and then loaded by its id, so the tests read
    // stored values and not ones left in a cache.
    const pim::Oid oid = Add(u"Ann", u"Lee");
    std::vector<pim::PropValue> values{{GetContactField(FileAs).propertyId, false, std::u16string(u"Ann")}};
    for (const auto& [id, text] : texts)
      values.push_back({GetContactField(id).propertyId, false, std::u16string(text)});
    if (storedDefault) {
      // The stored default is the property id of the chosen method's field, not the
      // ContactPropertyID itself.
      values.push_back(
          {GetContactField(DefaultContactMethodID).propertyId, false, GetContactField(*storedDefault).propertyId});
    }
    control_.EditContact(oid, std::move(values));
    return Database().GetContactByID(oid);
  }

  phone::testing::Control calls_;
  mapi::testing::Control messages_;
};

// A stored HomeFaxNumber is passed over for the filled home number, whereas a stored EmailAddress1
// wins over a filled SMS. The third case lists the e-mail address first and still gets
// PagerNumber: the search follows its own order, not that of the values.
TEST_F(ContactMethodsTest, DefaultMethodIsTheStoredMethodElseTheFirstFilledElseMobile) {
  EXPECT_EQ(Contact({{HomeTelephoneNumber, u"1"}}, HomeFaxNumber)->GetDefaultContactMethodID(), HomeTelephoneNumber);
  EXPECT_EQ(Contact({{SMS, u"1"}, {EmailAddress1, u"a@b"}}, EmailAddress1)->GetDefaultContactMethodID(), EmailAddress1);
  EXPECT_EQ(Contact({{EmailAddress2, u"a@b"}, {PagerNumber, u"2"}})->GetDefaultContactMethodID(), PagerNumber);
  EXPECT_EQ(Contact({})->GetDefaultContactMethodID(), MobileTelephoneNumber);
}

TEST_F(ContactMethodsTest, SetsOnlyContactMethodsAsDefault) {
  const auto contact = Contact({{HomeTelephoneNumber, u"1"}, {HomeFaxNumber, u"2"}, {CarTelephoneNumber, u"3"}});
  // The fax number has a value but is no contact method, so the call changes nothing and the home
  // number is still the answer.
  contact->SetDefaultContactMethod(HomeFaxNumber);
  EXPECT_EQ(contact->GetDefaultContactMethodID(), HomeTelephoneNumber);
  contact->SetDefaultContactMethod(CarTelephoneNumber);
  pim::Oid oid = 0;
  contact->GetItem()->GetOid(oid);
  // A second object loaded from the store sees the car number, which proves that the choice was
  // written and not just cached.
  EXPECT_EQ(Database().GetContactByID(oid)->GetDefaultContactMethodID(), CarTelephoneNumber);
}

TEST_F(ContactMethodsTest, CallsTheNumberWithTheCallerIdPrefixWhenAsked) {
  const auto contact = Contact({{MobileTelephoneNumber, u"555"}, {HomeFaxNumber, u"777"}, {DisplayName, u"Ann Lee"}});
  EXPECT_TRUE(contact->ConnectVia(MobileTelephoneNumber));
  // Set between the two calls: the first goes out as "555" and the second as "*31#555", so the
  // setting has to be looked up for each call.
  ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, u"ControlPanel\\Phone", u"SendCallID", 1),
            wintypes::S_OK);
  // DefaultContactMethodID stands for whatever the default resolves to, here the mobile number.
  EXPECT_TRUE(contact->ConnectVia(DefaultContactMethodID));
  EXPECT_FALSE(contact->ConnectVia(HomeFaxNumber));
  EXPECT_FALSE(contact->ConnectVia(HomeTelephoneNumber));  // no value

  const auto placed = calls_.Calls();
  // The two refused attempts must leave no record, not merely return false.
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].recordSize, 28u);
  EXPECT_EQ(placed[0].flags, 1u);
  EXPECT_EQ(placed[0].destination, u"555");
  EXPECT_EQ(placed[0].calledParty, std::optional<std::u16string>(u"Ann Lee"));
  EXPECT_EQ(placed[1].destination, u"*31#555");
  EXPECT_TRUE(messages_.ComposeRecords().empty());
}

// The recipient is the filed name in quotes followed by the address in angle brackets; the name is
// "Ann" because FileAs holds that, not the full name. Only the SMS message names an account; for
// e-mail it stays unset.
TEST_F(ContactMethodsTest, ComposesMessagesToTheFiledNameAndAddress) {
  const auto contact = Contact({{SMS, u"+4912"}, {EmailAddress2, u"ann@example.org"}});
  EXPECT_TRUE(contact->ConnectVia(SMS));
  EXPECT_TRUE(contact->ConnectVia(EmailAddress2));

  const auto composed = messages_.ComposeRecords();
  ASSERT_EQ(composed.size(), 2u);
  EXPECT_EQ(composed[0].recordSize, 44u);
  EXPECT_EQ(composed[0].flags, 2u);
  EXPECT_EQ(composed[0].account, std::optional<std::u16string>(u"SMS"));
  EXPECT_EQ(composed[0].to, std::optional<std::u16string>(u"\"Ann\" <+4912>"));
  EXPECT_EQ(composed[1].flags, 0u);
  EXPECT_EQ(composed[1].account, std::nullopt);
  EXPECT_EQ(composed[1].to, std::optional<std::u16string>(u"\"Ann\" <ann@example.org>"));
  EXPECT_TRUE(calls_.Calls().empty());
}

}  // namespace
}  // namespace contacts_test
