// The phone's call log stand-in: the log's order, the seeks (an empty log has
// no end), entries and their texts, and refused handles and sizes.
#include "platform/phone/call_log.h"

#include <gtest/gtest.h>

#include "platform/edb/test_control.h"
#include "platform/phone/call_log_test_control.h"
#include "tests/support/device_root.h"

namespace {

using phone::testing::CallLogControl;

class PhoneCallLogTest : public lumvik_test::DeviceRootTest {
 protected:
  CallLogControl control_;
};

TEST_F(PhoneCallLogTest, ListsTheNewestCallFirstAndSeeksByIndex) {
  phone::HCALLLOG log = nullptr;
  ASSERT_EQ(phone::PhoneOpenCallLog(&log), wintypes::S_OK);
  // A recognisable start value, to show that a failed seek leaves the output untouched.
  std::uint32_t last = 7;
  EXPECT_EQ(phone::PhoneSeekCallLog(log, phone::CALLLOGSEEK_END, 0, &last),
            wintypes::HResultFromWin32(edb::ERROR_SEEK));  // an empty log has no last entry
  EXPECT_EQ(last, 7u);

  control_.Add(CallLogControl::Missed(u"555-0100", 0));
  control_.Add(CallLogControl::Roaming(CallLogControl::Outgoing(u"555-0101", 60, 5)));
  // Two entries, so the last index is 1. The log was opened before they were added and still sees
  // them.
  ASSERT_EQ(phone::PhoneSeekCallLog(log, phone::CALLLOGSEEK_END, 0, &last), wintypes::S_OK);  // seen at once
  EXPECT_EQ(last, 1u);

  phone::CALLLOGENTRY entry;
  // The caller states the size of the structure before the call; a wrong one is refused, as the
  // next test shows.
  entry.cbSize = phone::kCallLogEntrySize;
  // Positions the log for the read that follows. The index output is optional, so null is allowed.
  ASSERT_EQ(phone::PhoneSeekCallLog(log, phone::CALLLOGSEEK_BEGINNING, 0, nullptr), wintypes::S_OK);
  ASSERT_EQ(phone::PhoneGetCallLogEntry(log, &entry), wintypes::S_OK);
  EXPECT_EQ(entry.iom, phone::IOM_OUTGOING);
  EXPECT_EQ(entry.flags,
            phone::CALLLOG_OUTGOING | phone::CALLLOG_CONNECTED | phone::CALLLOG_ENDED | phone::CALLLOG_ROAMING);
  EXPECT_EQ(std::u16string(entry.pszNumber), u"555-0101");
  EXPECT_EQ(entry.pszName, nullptr);
  // The time comes in two 32-bit halves; the high one is widened before the shift so its bits are
  // kept. Units are 100 ns, so the 5-second call spans 5 * 10,000,000.
  const std::uint64_t start = (std::uint64_t{entry.ftStartTime.dwHighDateTime} << 32) | entry.ftStartTime.dwLowDateTime;
  const std::uint64_t end = (std::uint64_t{entry.ftEndTime.dwHighDateTime} << 32) | entry.ftEndTime.dwLowDateTime;
  EXPECT_EQ(end - start, 5u * 10'000'000u);
  EXPECT_EQ(control_.LiveTexts(), 1);
  // The caller owns the returned number and must free it. The name is null, so only one text was
  // live.
  phone::LocalFree(entry.pszNumber);
  EXPECT_EQ(control_.LiveTexts(), 0);

  // Valid indexes are 0 and 1, so 2 is already past the end.
  EXPECT_EQ(phone::PhoneSeekCallLog(log, phone::CALLLOGSEEK_BEGINNING, 2, nullptr),
            wintypes::HResultFromWin32(edb::ERROR_SEEK));
  ASSERT_EQ(phone::PhoneCloseCallLog(log), wintypes::S_OK);
  // The calls stay in the database after the log handle is closed.
  EXPECT_EQ(edb::testing::TestControl::Records(u"\\pim.vol", u"clog.db").size(), 2u);
}

TEST_F(PhoneCallLogTest, RefusesUnknownHandlesAndSizes) {
  phone::HCALLLOG log = nullptr;
  ASSERT_EQ(phone::PhoneOpenCallLog(&log), wintypes::S_OK);
  // With a call in the log, the refusal below comes from the size and not from an empty log.
  control_.Add(CallLogControl::Missed(u"555-0100", 0));
  phone::CALLLOGENTRY entry;
  entry.cbSize = 44;
  EXPECT_EQ(phone::PhoneGetCallLogEntry(log, &entry), wintypes::E_INVALIDARG);
  int notALog = 0;
  EXPECT_EQ(phone::PhoneCloseCallLog(&notALog), wintypes::E_INVALIDARG);
  // An unknown seek origin is an invalid argument, unlike an index out of range, which gives the
  // seek error.
  EXPECT_EQ(phone::PhoneSeekCallLog(log, 3, 0, nullptr), wintypes::E_INVALIDARG);
  ASSERT_EQ(phone::PhoneCloseCallLog(log), wintypes::S_OK);
  EXPECT_EQ(phone::PhoneCloseCallLog(log), wintypes::E_INVALIDARG);  // closed once
  // Refused closes do not disturb the count of open logs.
  EXPECT_EQ(control_.OpenLogs(), 0);
}

}  // namespace
