// MailAccountDatabase: the mail accounts listed from the messaging stores.
#include "services/messaging/accounts/mail_account.h"

#include "foundation/registry/registry_key.h"
#include "platform/mapi/test_control.h"
#include "services/database/exception.h"
#include "tests/support/recording_log.h"
#include "tests/support/registry_fixture.h"

namespace {

using namespace Lumvik::database;
using Lumvik::Services::RegistryKey;

// The engine entry lives under the machine root and the partner entry under the user root. Both
// name the same provider GUID, in different letter case.
constexpr char16_t kEngineProvider[] =
    u"System\\ActiveSync\\Engines\\{e0}\\Providers\\{C6D47067-6E92-480E-B0FC-4BA82182FAC7}";
constexpr char16_t kPartnerProvider[] =
    u"Software\\Microsoft\\ActiveSync\\Partners\\{p1}\\{c6d47067-6e92-480e-b0fc-4ba82182fac7}";

class MailAccountTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    mapi::testing::Control::Reopen();
  }

  // A null transport leaves the store without a transport property, which is how a test gets a row
  // with an error column.
  void AddStore(const char16_t* name, const char16_t* transport = u"IMAP4") {
    const mapi::EntryId store = control_.AddStore(name);
    if (transport) control_.SetStoreTransport(store, transport);
  }
  // The function returns void because ASSERT_TRUE leaves it with a plain return.
  static void SetEnabled(winreg::HKEY root, const char16_t* path, std::uint32_t enabled) {
    RegistryKey key(root, BString(path));
    ASSERT_TRUE(key.SetDWORD(BString(u"Enabled"), enabled));
  }
  // Lists through a new database each time and checks two rules on the way: the unread count is
  // -1, and an index one past the end gives null rather than an error. The names are copied, so
  // they outlive the result.
  std::vector<std::u16string> AccountNames() {
    MailAccountDatabase database(log_.Logger(u"Accounts"));
    const auto result = database.Select(nullptr, nullptr);
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < result->GetCount(); ++i) {
      EXPECT_EQ(result->GetItem(i)->GetUnreadMessages(), -1);
      names.emplace_back(result->GetItem(i)->GetAccountName().view());
    }
    EXPECT_EQ(result->GetItem(result->GetCount()), nullptr);
    return names;
  }

  mapi::testing::Control control_;
  lumvik_test::RecordingLog log_;
};

TEST_F(MailAccountTest, ListsMailStoresInOrderButNeverSms) {
  // Only the store with both the name and the transport SMS is dropped. The lower-case "sms" and
  // "activesync" use IMAP4 and stay, in the order they were added.
  AddStore(u"Work");
  AddStore(u"SMS", u"SMS");
  AddStore(u"sms");
  AddStore(u"activesync");
  EXPECT_EQ(AccountNames(), (std::vector<std::u16string>{u"Work", u"sms", u"activesync"}));
  EXPECT_TRUE(log_.Has("0|Accounts|Found new CEMAPI table - Name: Work Transport Provider: IMAP4\n"));
  EXPECT_TRUE(log_.Has("0|Accounts|End of CEMAPI table list.\n"));
}

TEST_F(MailAccountTest, SmsAndActiveSyncWithoutSyncGiveNoAccounts) {
  AddStore(u"SMS", u"SMS");
  AddStore(u"ActiveSync", u"ActiveSync");
  EXPECT_TRUE(AccountNames().empty());
}

TEST_F(MailAccountTest, ActiveSyncIsListedOnlyWhenEngineAndPartnerEnableMail) {
  struct Case {
    int engine;   // -1: no value
    int partner;  // -1: no value
    bool listed;
  };
  // Both switches must be present and nonzero. A missing value counts as off, and 7 with 2 is
  // listed, so the test is for nonzero and not for 1.
  const Case cases[] = {{1, 1, true}, {1, 0, false}, {1, -1, false}, {0, 1, false}, {-1, 1, false}, {7, 2, true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.engine << "/" << test.partner);
    TearDown();
    SetUp();
    AddStore(u"ActiveSync", u"ActiveSync");
    if (test.engine >= 0) SetEnabled(winreg::HKEY_LOCAL_MACHINE, kEngineProvider, test.engine);
    if (test.partner >= 0) SetEnabled(winreg::HKEY_CURRENT_USER, kPartnerProvider, test.partner);
    EXPECT_EQ(AccountNames(), test.listed ? std::vector<std::u16string>{u"ActiveSync"} : std::vector<std::u16string>{});
  }
}

TEST_F(MailAccountTest, ARowWithAnErrorColumnIsSkippedAndLogged) {
  AddStore(u"Broken", nullptr);
  AddStore(u"Home", u"POP3");
  // One unusable row does not end the listing: the store after it still appears.
  EXPECT_EQ(AccountNames(), (std::vector<std::u16string>{u"Home"}));
  EXPECT_TRUE(log_.Has("2|Accounts|Found invalid row in CEMAPI table list.\n"));
}

TEST_F(MailAccountTest, ResultsAreSnapshotsAndChangesAreRefused) {
  AddStore(u"Work");
  // The logger may be null; listing then works without log output.
  MailAccountDatabase database(nullptr);
  const auto first = database.Select(nullptr, nullptr);
  AddStore(u"Home");
  const auto second = database.Select(nullptr, nullptr);
  // The first result keeps its single account after Home is added, since a change in the stores
  // shows only in a new Select.
  EXPECT_EQ(first->GetCount(), 1);
  EXPECT_EQ(second->GetCount(), 2);
  MailAccount account(BString(u"New"), BString(u"POP3"));
  // Insert, Delete and Update refuse by return value and do not throw, even for items that Select
  // itself returned. The final count of 2 confirms that nothing changed.
  EXPECT_EQ(database.Insert(&account), InvalidOperation);
  EXPECT_EQ(database.Delete(second->GetItem(0)), InvalidOperation);
  EXPECT_EQ(database.Update(second->GetItem(0)), InvalidOperation);
  EXPECT_EQ(database.Select(nullptr, nullptr)->GetCount(), 2);
}

TEST_F(MailAccountTest, AFailedLogonThrowsAndKeepsNoAccounts) {
  AddStore(u"Work");
  MailAccountDatabase database(nullptr);
  control_.FailLogon(true);
  EXPECT_THROW(database.Select(nullptr, nullptr), Lumvik::Exception);
  // The same database object is used again, so a failed logon must leave nothing behind that
  // blocks or falsifies the next listing.
  control_.FailLogon(false);
  EXPECT_EQ(database.Select(nullptr, nullptr)->GetCount(), 1);
}

}  // namespace
