/*
 * Follows a PoomContact through its two states: unbound, when it merely collects values, and bound
 * to a store item, when setters write at once. Values pass through a cache in both states, and a
 * failed write leaves its change there for a later Update. Insert binds a contact and a successful
 * Delete detaches it. The tests tell cache from store by counting store calls, by making chosen
 * calls fail and by loading the same contact a second time.
 */
#include "services/contacts/poom_contact.h"

#include "platform/pim/restriction.h"

#include "tests/services/contacts/contacts_fixture.h"

namespace contacts_test {
namespace {

using boost::gregorian::date;
using Lumvik::database::Success;

// The property carries no value until one is set, and reads as Empty.
ContactPropertyPtr Property(ContactPropertyID id) { return ContactPropertyPtr(new ContactProperty(id)); }

ContactPropertyPtr TextProperty(ContactPropertyID id, const char16_t* text) {
  ContactPropertyPtr property = Property(id);
  property->SetText(BString(text));
  return property;
}

class ContactTest : public ContactsFixture {
 protected:
  std::unique_ptr<PoomContact> Stored(pim::Oid oid) { return Database().GetContactByID(oid); }
};

// The cache also remembers that a field is absent, so asking again for a missing middle name costs
// no second read. Pictures are left out of the cache.
TEST_F(ContactTest, ReadsEachFieldOnceAndThePictureEveryTime) {
  const pim::Oid oid = Add(u"Ann", u"Lee");
  const std::uint8_t picture[] = {9, 8, 7};
  control_.EditContact(oid, {{GetContactField(Picture).propertyId, false, pim::Bytes(picture, picture + 3)}});
  const auto contact = Stored(oid);

  EXPECT_EQ(contact->GetFirstName().value, BString(u"Ann"));
  EXPECT_EQ(contact->GetFirstName().value, BString(u"Ann"));
  EXPECT_FALSE(contact->GetMiddleName());  // not in the store
  EXPECT_FALSE(contact->GetMiddleName());
  EXPECT_FALSE(contact->GetBirthday());
  EXPECT_TRUE(contact->GetBirthday().value.is_not_a_date());
  // One read each for first name, middle name and birthday; the repeated calls add none.
  EXPECT_EQ(control_.Calls(Call::GetProps), 3);

  ContactPropertyCollection pictures;
  pictures.AddItem(Property(Picture));
  pictures.AddItem(Property(Picture));  // the same uncached field twice: one read
  ASSERT_EQ(contact->GetProps(pictures), GetPropertySuccess);
  ASSERT_EQ(contact->GetProps(pictures), GetPropertySuccess);
  // Each of the two GetProps calls adds one read, 3 + 2 = 5, although the collection names the
  // picture twice.
  EXPECT_EQ(control_.Calls(Call::GetProps), 5);
  EXPECT_EQ(control_.Calls(Call::StreamRead), 2);
  // The second entry must be filled as well, even though the field was read just once for both.
  const ByteArray* bytes = pictures.GetItem(1)->Get<ByteArray>();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->length, 3u);
  EXPECT_EQ(bytes->data[2], 7);

  // The count starts here, not at the five reads already made. Suffix has not been asked for yet,
  // so the request has to go to the store and meets the failure.
  control_.FailNth(Call::GetProps, 1);
  ContactPropertyCollection failing;
  failing.AddItem(Property(Suffix));
  EXPECT_EQ(contact->GetProps(failing), GetPropertyFailed);
}

TEST_F(ContactTest, NewContactCollectsValuesUntilInserted) {
  PoomContact contact;
  EXPECT_EQ(contact.GetIDForLua(), BString(u"-1"));
  ContactPropertyCollection values;
  values.AddItem(TextProperty(FirstName, u"Dee"));
  // With no item to write to the call reports failure, yet the value is kept: Insert later stores
  // "Dee".
  EXPECT_EQ(contact.SetProps(values), SetPropertyWriteFailed);
  contact.SetBirthday(date(1890, 6, 5));
  contact.SetQorFavorite(true);
  EXPECT_EQ(control_.ContactCount(), 0);

  ASSERT_EQ(Database().Insert(&contact), Success);
  ASSERT_TRUE(contact.GetItem());
  pim::Oid oid = 0;
  contact.GetItem()->GetOid(oid);
  BString decimal;
  decimal.format(u"%u", oid);
  EXPECT_EQ(contact.GetIDForLua(), decimal);
  EXPECT_EQ(control_.ReadValue(oid, GetContactField(FirstName).propertyId), pim::Value(std::u16string(u"Dee")));
  EXPECT_EQ(control_.ReadValue(oid, GetContactField(Birthday).propertyId),
            pim::Value(*pim::FileTimeOfDay(1900, 6, 5)));  // years before 1900 are written as 1900
  EXPECT_TRUE(Stored(oid)->IsQorFavoriteScript());

  control_.FailNth(Call::SetProps, 1);
  contact.SetLastName(BString(u"Fox"));  // fails: stays cached and changed
  EXPECT_TRUE(log_.Has("3|Contacts|Setting props failed with hr = 0x80004005\n"));
  // Nothing is set again before this; Update writes the last name that the failed setter left
  // behind.
  EXPECT_EQ(Database().Update(&contact), Success);
  EXPECT_EQ(Stored(oid)->GetLastName().value, BString(u"Fox"));
}

// Entries before the null are merged into the cache and those after it are ignored, and nothing is
// written by this call. The later Update sends both merged values in a single SetProps.
TEST_F(ContactTest, SetPropsStopsAtANullEntry) {
  const auto contact = Stored(Add(u"Ann", u"Lee"));
  ContactPropertyCollection values;
  values.AddItem(TextProperty(FirstName, u"Ana"));
  values.AddItem(TextProperty(Suffix, u"Jr"));
  values.AddItem(nullptr);
  values.AddItem(TextProperty(LastName, u"Never"));
  EXPECT_EQ(contact->SetProps(values), SetPropertyNullEntry);
  EXPECT_EQ(control_.Calls(Call::SetProps), 0);
  EXPECT_EQ(contact->GetFirstName().value, BString(u"Ana"));  // merged into the cache
  EXPECT_EQ(contact->GetLastName().value, BString(u"Lee"));
  EXPECT_EQ(Database().Update(contact.get()), Success);
  EXPECT_EQ(control_.Calls(Call::SetProps), 1);
}

// One changed value that is Empty holds back the whole write, so the title beside it is not stored
// either.
TEST_F(ContactTest, EmptyChangedValueBlocksWritesUntilCleared) {
  const auto contact = Stored(Add(u"Ann", u"Lee"));
  ContactPropertyCollection values;
  values.AddItem(Property(Suffix));  // Empty
  values.AddItem(TextProperty(Title, u"Dr"));
  EXPECT_EQ(contact->SetProps(values), SetPropertyWriteFailed);
  EXPECT_EQ(contact->WriteProps(), pim::E_UNEXPECTED);
  // This acts on the collection and not on the contact. Title moves up to index 0, and an index
  // past the end gives null.
  values.ClearEmptyProperties();
  ASSERT_EQ(values.GetCount(), 1);
  EXPECT_EQ(values.GetItem(0)->GetID(), Title);
  EXPECT_EQ(values.GetItem(1), nullptr);
}

TEST_F(ContactTest, CollectionKeepsItsPropertiesAlive) {
  auto* collection = new ContactPropertyCollection;
  // Takes the reference that Release gives back at the end. The raw pointer below stays valid only
  // because the collection holds a reference of its own to the property.
  IntrusiveAddRef(collection);
  ContactProperty* held = nullptr;
  {
    ContactPropertyPtr property = TextProperty(FirstName, u"Kept");
    held = property.get();
    collection->AddItem(property);
  }  // the script's reference is gone
  EXPECT_EQ(collection->GetItem(0), held);
  EXPECT_EQ(*held->Get<BString>(), BString(u"Kept"));
  ICollection<ContactProperty>::Release(collection);
}

TEST_F(ContactTest, DeleteDetachesOnlyWhenTheStoreDeleted) {
  PoomContact unbound;
  unbound.SetFirstName(BString(u"Cached"));
  // A refused delete must not empty the cache of a contact that was never stored.
  EXPECT_EQ(unbound.Delete(), wintypes::E_INVALIDARG);
  EXPECT_EQ(unbound.GetFirstName().value, BString(u"Cached"));
  EXPECT_EQ(Database().Delete(&unbound), Lumvik::database::DoesNotExist);

  const pim::Oid oid = Add(u"Ann", u"Lee");
  const auto contact = Stored(oid);
  contact->SetTitle(BString(u"Dr"));
  // Armed after the title was written, so that the failure hits the suffix and leaves exactly one
  // unsaved change.
  control_.FailNth(Call::SetProps, 1);
  contact->SetSuffix(BString(u"Jr"));  // an unsaved change
  control_.FailNth(Call::Delete, 1);
  EXPECT_EQ(Database().Delete(contact.get()), Lumvik::database::Unknown);
  ASSERT_TRUE(contact->GetItem());  // still bound, its unsaved change kept
  EXPECT_EQ(contact->GetSuffix().value, BString(u"Jr"));

  EXPECT_EQ(Database().Delete(contact.get()), Success);
  EXPECT_FALSE(contact->GetItem());
  EXPECT_EQ(control_.ContactCount(), 0);
  // A detached contact reports the same id as one that was never inserted.
  EXPECT_EQ(contact->GetIDForLua(), BString(u"-1"));
}

TEST_F(ContactTest, DetailsGoToTheStoreWithTheShellWindow) {
  const auto contact = Stored(Add(u"Ann", u"Lee"));
  contact->ShowDetails();
  contact->EditDetails();
  PoomContact unbound;
  unbound.ShowDetails();
  // One call each, both from the stored contact: the unbound one has no item to show and does not
  // reach the store.
  EXPECT_EQ(control_.Calls(Call::Display), 1);
  EXPECT_EQ(control_.Calls(Call::Edit), 1);
}

}  // namespace
}  // namespace contacts_test
