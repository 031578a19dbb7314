// A messaging store on a fresh device root for the mail database's tests:
// the store's test face, the test thread as the UI thread with a manual
// clock for the arrival timer, a recorded "Mail" logger and the phone's own
// number on the telephony stand-in.
#pragma once

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <boost/date_time/gregorian/gregorian.hpp>

#include "platform/clock/clock.h"
#include "platform/device/device_path.h"
#include "platform/mapi/test_control.h"
#include "platform/telephony/test_control.h"
#include "services/messaging/mail/mail_database.h"
#include "services/messaging/mail/mail_query_result.h"
#include "services/messaging/mail/mail_where_condition.h"
#include "tests/support/recording_log.h"
#include "tests/support/ui_thread.h"
#include "tests/support/window_test_support.h"

namespace mail_test {

using namespace Lumvik::database;
using mapi::testing::FolderKind;
using mapi::testing::MessageData;

inline constexpr char16_t kOwnNumber[] = u"+15550100";

// FILETIME ticks of a UTC day and hour.
inline std::uint64_t Ticks(int year, int month, int day, int hour = 0) {
  const long days = (boost::gregorian::date(year, month, day) - boost::gregorian::date(1601, 1, 1)).days();
  return static_cast<std::uint64_t>(days) * 864000000000ULL + static_cast<std::uint64_t>(hour) * 36000000000ULL;
}

class MailFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-mail-XXXXXX";
    root_ = mkdtemp(pattern);
    device::SetRoot(root_);
    telephony_.SetLines({{u"Cellular Line", kOwnNumber}});
    sms_ = control_.AddStore(u"SMS");
    wintest::Pump();
  }
  void TearDown() override {
    ui_.RunPending();
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }

  mapi::EntryId Inbox() { return control_.Folder(sms_, FolderKind::Inbox); }
  mapi::EntryId SentItems() { return control_.Folder(sms_, FolderKind::SentItems); }
  mapi::EntryId Sms(const char16_t* sender, const char16_t* text, std::uint64_t time = Ticks(2026, 3, 1)) {
    return control_.DeliverSms(sms_, sender, text, time);
  }
  std::unique_ptr<MailDatabase> Open(const char16_t* name = u"SMS") {
    return std::make_unique<MailDatabase>(BString(name), log_.Logger(u"Mail"));
  }
  // Moves the clock and runs the UI thread's timers and posted calls.
  void Elapse(int milliseconds) {
    clock_.Advance(std::chrono::milliseconds(milliseconds));
    wintest::Pump();
    ui_.RunPending();
  }
  static std::vector<std::u16string> Subjects(MailQueryResult& result) {
    std::vector<std::u16string> subjects;
    for (std::int32_t i = 0; i < result.GetCount(); ++i) subjects.emplace_back(result.GetItem(i)->GetSubject().view());
    return subjects;
  }

  std::filesystem::path root_;
  sysclock::ManualClock clock_;
  MainDispatcher ui_;
  telephony::testing::TestControl telephony_;
  mapi::testing::Control control_;
  lumvik_test::RecordingLog log_;
  mapi::EntryId sms_;
};

}  // namespace mail_test
