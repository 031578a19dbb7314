// The contacts store through its production face, with the test face
// changing it behind the product's back.
#include <mutex>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/pim/pim.h"
#include "tests/support/pim_fixture.h"

namespace {

using pim::PropValue;
using pim::testing::Call;
using pim::testing::Origin;
using pim::testing::TestControl;
using wintypes::E_FAIL;
using wintypes::E_INVALIDARG;
using wintypes::S_OK;

constexpr pim::PropId kFirst = 0x0082001F;
constexpr pim::PropId kLast = 0x0084001F;
constexpr pim::PropId kMobile = 0x0096001F;
constexpr pim::PropId kHome = 0x0099001F;
constexpr pim::PropId kPicture = 0x00FF0064;

PropValue Text(pim::PropId id, const char16_t* text) { return {id, false, std::u16string(text)}; }

// Gives the tests a logged-on app and its contacts folder, and collects the notifications the app
// sends. Tests act through app_ and folder_ as the product would, and through control_ to change
// or inspect the store from outside.
class PimStoreTest : public PimRootFixture {
 protected:
  // The base fixture goes first, since the app is created on what it prepares. The callback
  // captures this and may add to notifications_ at a time the test does not choose, so it takes
  // lock_, as Notifications() does.
  void SetUp() override {
    PimRootFixture::SetUp();
    ASSERT_EQ(pim::CreateApp(app_), S_OK);
    ASSERT_EQ(app_->Logon([this](std::uint32_t message, pim::Oid oid, std::uint32_t folder) {
      std::lock_guard guard(lock_);
      notifications_.emplace_back(message, oid, folder);
    }),
              S_OK);
    ASSERT_EQ(app_->GetDefaultFolder(pim::kContactsFolder, folder_), S_OK);
  }
  void TearDown() override {
    // The app goes before the base fixture takes its set-up down.
    app_.reset();
    PimRootFixture::TearDown();
  }

  // Uses EXPECT because an ASSERT returns without a value, which does not compile in a function
  // that returns one. The same holds for the two helpers below.
  std::shared_ptr<pim::IItemCollection> Restricted(const char16_t* text) {
    std::shared_ptr<pim::IItemCollection> all, restricted;
    EXPECT_EQ(folder_->GetItems(all), S_OK);
    EXPECT_EQ(all->Restrict(text, restricted), S_OK);
    return restricted;
  }
  static std::int32_t Count(pim::IItemCollection& items) {
    // Starts at -1 so that a call that sets nothing is not taken for an empty collection.
    std::int32_t count = -1;
    EXPECT_EQ(items.GetCount(count), S_OK);
    return count;
  }
  static std::u16string TextOf(pim::IItem& item, pim::PropId id) {
    std::vector<PropValue> values;
    const pim::PropId ids[] = {id};
    EXPECT_EQ(item.GetProps(ids, values), S_OK);
    const auto* text = std::get_if<std::u16string>(&values.at(0).value);
    return text ? *text : u"<none>";
  }
  std::vector<std::tuple<std::uint32_t, pim::Oid, std::uint32_t>> Notifications() {
    // Hands out a copy made under the lock, so a caller can compare it while further notifications
    // arrive.
    std::lock_guard guard(lock_);
    return notifications_;
  }
  // Writes the folder's notification mask through its item form. Until this is done, changes in
  // the folder are not reported to the callback.
  void NotifyOnDeviceAndSync() {
    std::shared_ptr<pim::IItem> settings;
    ASSERT_EQ(folder_->AsItem(settings), S_OK);
    const PropValue mask{pim::kFolderNotifications, false, std::uint32_t{3}};
    ASSERT_EQ(settings->SetProps(std::span(&mask, 1)), S_OK);
  }

  TestControl control_;
  std::shared_ptr<pim::IApp> app_;
  std::shared_ptr<pim::IFolder> folder_;
  std::mutex lock_;
  std::vector<std::tuple<std::uint32_t, pim::Oid, std::uint32_t>> notifications_;
};

TEST_F(PimStoreTest, RestrictedCollectionIsLiveAndSorted) {
  control_.AddContact({Text(kFirst, u"Ann"), Text(kLast, u"Young")});
  control_.AddContact({Text(kFirst, u"Bob"), Text(kLast, u"Adams")});
  const auto named = Restricted(u"[FirstName] <> \"Zed\"");
  ASSERT_EQ(named->Sort(u"LastName", false), S_OK);
  EXPECT_EQ(Count(*named), 2);

  // By last name the order becomes Adams, Moss, Young. Positions count from 1, so Item(2) is Moss,
  // although it was added after the collection was restricted and sorted; 0 and 4 are both out of
  // range.
  const pim::Oid later = control_.AddContact({Text(kFirst, u"Cy"), Text(kLast, u"Moss")});
  control_.AddContact({Text(kLast, u"Nofirst")});  // no first name: matches no comparison
  EXPECT_EQ(Count(*named), 3);
  std::shared_ptr<pim::IItem> item;
  ASSERT_EQ(named->Item(2, item), S_OK);
  EXPECT_EQ(TextOf(*item, kLast), u"Moss");
  EXPECT_EQ(named->Item(4, item), E_INVALIDARG);
  EXPECT_EQ(named->Item(0, item), E_INVALIDARG);

  // The deletion shows in the same collection object without a new Restrict.
  ASSERT_TRUE(control_.DeleteContact(later));
  EXPECT_EQ(Count(*named), 2);
  EXPECT_EQ(named->Sort(u"NoSuchField", true), E_INVALIDARG);
  std::shared_ptr<pim::IItemCollection> refused;
  EXPECT_EQ(named->Restrict(u"[NoSuchField] = 1", refused), E_INVALIDARG);
}

TEST_F(PimStoreTest, ItemsAreSavedAndPersist) {
  std::shared_ptr<pim::IItem> item;
  ASSERT_EQ(app_->CreateItem(pim::kContactItem, item), S_OK);
  const PropValue values[] = {Text(kFirst, u"Dee"), Text(kMobile, u"+44 20 7946 0018")};
  ASSERT_EQ(item->SetProps(values), S_OK);
  // Properties set so far live in the item alone. The picture written next also goes through
  // Commit and then Save before its bytes are expected in the store.
  EXPECT_EQ(control_.ContactCount(), 0);  // not stored before Save
  std::shared_ptr<pim::IStream> stream;
  ASSERT_EQ(item->OpenProperty(kPicture, pim::StreamMode::Write, stream), S_OK);
  const std::uint8_t picture[] = {1, 2, 3};
  ASSERT_EQ(stream->Write(picture, 3, nullptr), S_OK);
  ASSERT_EQ(stream->Commit(), S_OK);
  ASSERT_EQ(item->Save(), S_OK);
  pim::Oid oid = 0;
  ASSERT_EQ(item->GetOid(oid), S_OK);
  ASSERT_NE(oid, 0u);

  std::vector<pim::PropId> ids;
  const std::u16string_view names[] = {u"QorFavorite"};
  // kCreateName registers the name and yields an id for it. After the reopening, the same lookup
  // without that flag must find this id again.
  ASSERT_EQ(app_->GetIDsFromNames(names, pim::kCreateName | pim::kBool, ids), S_OK);
  const pim::PropId favourite = ids.at(0);
  const PropValue flag{favourite, false, true};
  ASSERT_EQ(item->SetProps(std::span(&flag, 1)), S_OK);
  ASSERT_EQ(item->Save(), S_OK);

  // The app is released before the store is reopened, so the checks that follow cannot be met from
  // its memory.
  app_.reset();
  TestControl::Reopen();  // read back from the file
  ASSERT_EQ(pim::CreateApp(app_), S_OK);
  ASSERT_EQ(app_->Logon(nullptr), S_OK);
  ASSERT_EQ(app_->GetIDsFromNames(names, pim::kBool, ids), S_OK);  // found, not created
  EXPECT_EQ(ids.at(0), favourite);
  ASSERT_EQ(app_->GetItemFromOid(oid, item), S_OK);
  EXPECT_EQ(TextOf(*item, kFirst), u"Dee");
  EXPECT_EQ(control_.ReadValue(oid, favourite), pim::Value(true));
  ASSERT_EQ(item->OpenProperty(kPicture, pim::StreamMode::Read, stream), S_OK);
  std::uint8_t read[8] = {};
  std::uint32_t count = 0;
  // Asking for 8 bytes when 3 are stored succeeds, and count tells how many arrived.
  ASSERT_EQ(stream->Read(read, sizeof read, &count), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(read[2], 3);

  // A stream opened for writing starts with the stored bytes; SetSize(0) empties it.
  for (const bool emptied : {false, true}) {
    // The first pass writes 9 over the start of {1, 2, 3} and stores {9, 2, 3}. The second empties
    // the stream first, so {9} is left.
    SCOPED_TRACE(emptied);
    ASSERT_EQ(item->OpenProperty(kPicture, pim::StreamMode::Write, stream), S_OK);
    if (emptied) {
      ASSERT_EQ(stream->SetSize(0), S_OK);
    }
    const std::uint8_t shorter[] = {9};
    ASSERT_EQ(stream->Write(shorter, 1, nullptr), S_OK);
    ASSERT_EQ(stream->Commit(), S_OK);
    ASSERT_EQ(item->Save(), S_OK);
    EXPECT_EQ(control_.ReadValue(oid, kPicture), pim::Value(emptied ? pim::Bytes{9} : pim::Bytes{9, 2, 3}));
  }

  std::shared_ptr<pim::IItem> found;
  pim::PropId matched = 0;
  // The digits are 02079460018 here and 442079460018 in the store. They differ in front but share
  // the last ten, which is enough for a match. The fragment 7946 in the middle of the number is
  // not.
  ASSERT_EQ(pim::FindContactByNumber(*app_, u"020-7946-0018", pim::kMatchTelephoneNumbers, found, matched), S_OK);
  EXPECT_EQ(matched, kMobile);
  EXPECT_EQ(pim::FindContactByNumber(*app_, u"7946", pim::kMatchTelephoneNumbers, found, matched), E_FAIL);
}

TEST_F(PimStoreTest, FindByNumberComparesDigits) {
  const pim::Oid shortNumber = control_.AddContact({Text(kHome, u"555-0101")});
  control_.AddContact({Text(kFirst, u"555-0101")});  // not a telephone field
  std::shared_ptr<pim::IItem> found;
  pim::PropId matched = 0;
  // Punctuation is ignored: both sides come down to 5550101. With a leading 1 the digits are
  // 15550101, and ending in the stored number does not make that a match. The contact with the
  // number as its first name must not be found, so matched is kHome.
  ASSERT_EQ(pim::FindContactByNumber(*app_, u"(555) 0101", pim::kMatchTelephoneNumbers, found, matched), S_OK);
  pim::Oid oid = 0;
  found->GetOid(oid);
  EXPECT_EQ(oid, shortNumber);
  EXPECT_EQ(matched, kHome);
  EXPECT_EQ(pim::FindContactByNumber(*app_, u"1555-0101", pim::kMatchTelephoneNumbers, found, matched), E_FAIL);
  EXPECT_EQ(pim::FindContactByNumber(*app_, u"no digits", pim::kMatchTelephoneNumbers, found, matched), E_FAIL);
}

TEST_F(PimStoreTest, NotifiesAsTheFolderSettingAsks) {
  control_.AddContact({Text(kFirst, u"Unheard")});
  EXPECT_TRUE(Notifications().empty());
  NotifyOnDeviceAndSync();

  // A contact added through the control is reported as created by synchronisation, while the save
  // and deletion made through the item come as kChanged and kDeleted.
  const pim::Oid synced = control_.AddContact({Text(kFirst, u"Eve")});
  std::shared_ptr<pim::IItem> item;
  ASSERT_EQ(app_->GetItemFromOid(synced, item), S_OK);
  const PropValue name = Text(kFirst, u"Eva");
  ASSERT_EQ(item->SetProps(std::span(&name, 1)), S_OK);
  ASSERT_EQ(item->Save(), S_OK);
  ASSERT_EQ(item->Delete(), S_OK);
  // A second deletion fails and sends nothing, as the expected list has one kDeleted.
  EXPECT_EQ(item->Delete(), E_INVALIDARG);
  // Sends a notification without a change to the store; its last argument arrives as the folder
  // value, hence 7 instead of 10.
  control_.Notify(pim::kChanged, synced, 7);

  const std::vector<std::tuple<std::uint32_t, pim::Oid, std::uint32_t>> expected{{pim::kSyncCreated, synced, 10},
                                                                                 {pim::kChanged, synced, 10},
                                                                                 {pim::kDeleted, synced, 10},
                                                                                 {pim::kChanged, synced, 7}};
  EXPECT_EQ(Notifications(), expected);
}

TEST_F(PimStoreTest, PlannedFailuresAndCounters) {
  control_.AddContact({Text(kFirst, u"Ann")});
  // Counting starts at this line's call: the first GetCount succeeds, the second fails and the
  // third succeeds again. The failed call is counted too, which gives 3.
  control_.FailNth(Call::GetCount, 2, pim::E_UNEXPECTED);
  std::shared_ptr<pim::IItemCollection> all;
  ASSERT_EQ(folder_->GetItems(all), S_OK);
  std::int32_t count = 0;
  EXPECT_EQ(all->GetCount(count), S_OK);
  EXPECT_EQ(all->GetCount(count), pim::E_UNEXPECTED);
  EXPECT_EQ(all->GetCount(count), S_OK);
  EXPECT_EQ(control_.Calls(Call::GetCount), 3);

  control_.FailEvery(Call::Save, true);
  std::shared_ptr<pim::IItem> item;
  ASSERT_EQ(app_->CreateItem(pim::kContactItem, item), S_OK);
  EXPECT_EQ(item->Save(), E_FAIL);
  // The failed Save stored nothing, so Ann is still the one contact.
  EXPECT_EQ(control_.ContactCount(), 1);
  // A bool under the id of a text property is refused by SetProps itself, before any Save.
  const PropValue wrongKind{kFirst, false, true};
  EXPECT_EQ(item->SetProps(std::span(&wrongKind, 1)), E_INVALIDARG);
}

}  // namespace
