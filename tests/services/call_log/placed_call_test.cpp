// A call placed from a contact shows in the call history as an outgoing call
// to the contact's number, found again as that contact.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/locale/system_time.h"
#include "platform/phone/test_control.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"
#include "services/call_log/call_log_database.h"
#include "services/contacts/poom_contact.h"
#include "services/contacts/poom_database.h"
#include "tests/support/call_log_fixture.h"

namespace {

using namespace Lumvik::database;
using namespace Lumvik::services::contacts;

// The registry is reopened after the base fixture's set-up and again before its tear-down, so both
// reopenings happen while the base fixture is in place. phone_ is built before SetUp runs and
// lives until after TearDown.
class PlacedCallTest : public CallLogFixture {
 protected:
  void SetUp() override {
    CallLogFixture::SetUp();
    winreg::testing::Reopen();
  }
  void TearDown() override {
    winreg::testing::Reopen();
    CallLogFixture::TearDown();
  }

  // FileAs and DisplayName hold the name in different orders, so the test can tell which of them
  // the log shows. The mobile number is the only number given to the contact.
  std::unique_ptr<PoomContact> Ann() {
    PoomDatabase::Instance();  // creates the named properties
    const pim::Oid oid =
        contacts_.AddContact({{GetContactField(FileAs).propertyId, false, std::u16string(u"Lee, Ann")},
                              {GetContactField(FirstName).propertyId, false, std::u16string(u"Ann")},
                              {GetContactField(DisplayName).propertyId, false, std::u16string(u"Ann Lee")},
                              {GetContactField(MobileTelephoneNumber).propertyId, false, std::u16string(u"555 0100")}});
    return PoomDatabase::Instance().GetContactByID(oid);
  }

  // Counts in units of 100 nanoseconds from 1601 and drops fractions of a second. For 1767225600
  // the sum is 13411699200 seconds, which gives 134116992000000000.
  static std::uint64_t FileTimeOf(std::chrono::system_clock::time_point time) {
    constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    return (static_cast<std::uint64_t>(seconds) + kSecondsFrom1601To1970) * 10000000;
  }

  phone::testing::Control phone_;
};

TEST_F(PlacedCallTest, CallsFromAContactAreLoggedAsOutgoingWithItsNumberAndName) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
  sysclock::ManualClock clock(1000, now);
  const auto ann = Ann();
  ASSERT_TRUE(ann->ConnectVia(MobileTelephoneNumber));
  // Without this minute both calls would start at the same time and the check of their order below
  // would prove nothing.
  clock.Advance(std::chrono::minutes(1));
  // Set between the two calls, so only the second is dialled with the code in front; both must
  // still be logged under the bare number.
  ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, u"ControlPanel\\Phone", u"SendCallID", 1),
            wintypes::S_OK);
  ASSERT_TRUE(ann->ConnectVia(DefaultContactMethodID));  // dialled as "*31#555 0100"

  CallLogDatabase database;
  const QueryResultPtr<CallLogContact> calls = database.Select(nullptr, nullptr);
  // Stops the test on a wrong count, because the loop and the time checks read items 0 and 1.
  ASSERT_EQ(calls->GetCount(), 2);
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    CallLogContact* call = calls->GetItem(index);
    EXPECT_TRUE(call->GetOutgoing());
    EXPECT_EQ(call->GetEntry().iom, phone::IOM_OUTGOING);
    EXPECT_EQ(call->GetNumber().value, BString(u"555 0100"));  // without the caller-id code
    EXPECT_EQ(call->GetName().value, BString(u"Ann Lee"));
    ASSERT_TRUE(call->GetPoomContact());
    EXPECT_EQ(call->GetPoomContact().value->GetFirstName().value, BString(u"Ann"));
  }
  // Newest first.
  EXPECT_EQ(winlocale::FileTimeValue(calls->GetItem(0)->GetEntry().ftStartTime),
            FileTimeOf(now + std::chrono::minutes(1)));
  EXPECT_EQ(winlocale::FileTimeValue(calls->GetItem(1)->GetEntry().ftStartTime), FileTimeOf(now));
}

}  // namespace
