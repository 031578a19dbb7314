// Time values: validity, the user's clock, formatting, the day questions,
// minute differences and time zones (through TZ), on a frozen clock.
#include "services/time/time_value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/clock/clock.h"
#include "platform/locale/test_control.h"
#include "tests/support/time_zone.h"

using Lumvik::Services::Time;
using winlocale::SYSTEMTIME;

namespace {

// The fields are passed on unchecked, which lets tests build dates such as April 31 or a time
// without a date. Day of week and milliseconds stay 0.
Time At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SYSTEMTIME time{};
  time.wYear = static_cast<std::uint16_t>(year);
  time.wMonth = static_cast<std::uint16_t>(month);
  time.wDay = static_cast<std::uint16_t>(day);
  time.wHour = static_cast<std::uint16_t>(hour);
  time.wMinute = static_cast<std::uint16_t>(minute);
  time.wSecond = static_cast<std::uint16_t>(second);
  return Time(time);
}

std::u16string Text(const BString& text) { return std::u16string(text.view()); }

// Local time is UTC; the clock stands at 2026-03-15 00:01:00; 12-hour clock.
class TimeTest : public ::testing::Test {
 protected:
  // The clock setting is shared by the whole process, so a test that switches to 24 hours must not
  // leave it that way for the next one.
  void TearDown() override { winlocale::testing::SetTwentyFourHourClock(false); }

  TimeZone zone_{"UTC0"};
  // The second number is 20527 whole days since 1970 plus 60 seconds. Standing just after
  // midnight, the clock separates calendar days from elapsed hours: 23:59 of the day before is
  // only two minutes ago.
  sysclock::ManualClock clock_{1000, std::chrono::system_clock::time_point(std::chrono::seconds(1773532860))};
};

TEST_F(TimeTest, AllZeroAndSecondsOnlyAreNoTime) {
  const Time none;
  EXPECT_FALSE(none.IsValid());
  EXPECT_FALSE(none.IsToday());
  EXPECT_FALSE(none.IsWithinLastWeek());
  EXPECT_FALSE(none.IsWithinTwentyFourHours());
  EXPECT_EQ(none.GetFileTimeInt64(), 0u);
  EXPECT_FALSE(none.ToUTC().IsValid());
  EXPECT_FALSE(none.ToLocal().IsValid());
  EXPECT_EQ(Text(none.GetDateString(Lumvik::Services::DateFormatOptions_Default)), u"");

  SYSTEMTIME secondsOnly{};
  secondsOnly.wSecond = 30;
  secondsOnly.wMilliseconds = 5;
  secondsOnly.wDayOfWeek = 3;
  // Seconds, milliseconds and day of week do not count towards validity. A single minute does,
  // even with no date, as the next check shows.
  EXPECT_FALSE(Time(secondsOnly).IsValid());
  EXPECT_TRUE(At(0, 0, 0, 0, 1).IsValid());
}

TEST_F(TimeTest, HourFollowsTheUsersClock) {
  struct Case {
    int hour;
    bool twentyFour;
    int shown;
    bool am;
    bool pm;
  };
  // On the 12-hour clock, hour 0 is shown as 12 AM, 12 stays 12 PM and 13 becomes 13 - 12 = 1 PM.
  // On the 24-hour clock the hour is unchanged and both the AM and PM answers are false, so one is
  // not the opposite of the other.
  const Case cases[] = {
      {0, false, 12, true, false},  {12, false, 12, false, true}, {13, false, 1, false, true},
      {11, false, 11, true, false}, {0, true, 0, false, false},   {23, true, 23, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hour << (c.twentyFour ? " 24h" : " 12h"));
    winlocale::testing::SetTwentyFourHourClock(c.twentyFour);
    const Time time = At(2026, 3, 15, c.hour, 30);
    EXPECT_EQ(Time::GetIsTwentyFourHour(), c.twentyFour);
    EXPECT_EQ(time.GetHour(), c.shown);
    EXPECT_EQ(time.GetIsAM(), c.am);
    EXPECT_EQ(time.GetIsPM(), c.pm);
  }
}

TEST_F(TimeTest, FormatsWithTheLocale) {
  using namespace Lumvik::Services;
  const Time time = At(2026, 3, 5, 13, 5, 9);
  EXPECT_EQ(Text(time.GetTimeString(TimeFormatOptions_Default)), u"1:05 PM");
  EXPECT_EQ(Text(time.GetTimeString(TimeFormatOptions_ExcludeTimeMarker)), u"1:05");
  // Text in single quotes is copied as it stands, hh pads the hour to two digits and a single t
  // gives only the first letter of the marker.
  EXPECT_EQ(Text(time.GetTimeString(BString(u"hh'h'mm:ss t"))), u"01h05:09 P");
  EXPECT_EQ(Text(time.GetDateString(DateFormatOptions_Default)), u"3/5/2026");
  EXPECT_EQ(Text(time.GetDateString(DateFormatOptions_UseShortDate)), u"3/5/2026");
  EXPECT_EQ(Text(time.GetDateString(DateFormatOptions_UseLongDate)), u"Thursday, March 5, 2026");
  EXPECT_EQ(Text(time.GetDateString(DateFormatOptions_UseDayOfWeek)), u"Thursday");
  EXPECT_EQ(Text(time.GetDateString(DateFormatOptions_UseYearMonth)), u"March 2026");
  // Inside a quoted part, two quotes stand for one, so '''y' comes out as 'y.
  EXPECT_EQ(Text(time.GetDateString(BString(u"ddd dd MMM yy '''y'"))), u"Thu 05 Mar 26 'y");

  // The same Time object now gives 13:05 where it gave 1:05 PM, so the default format follows the
  // setting at the time of the call.
  winlocale::testing::SetTwentyFourHourClock(true);
  EXPECT_EQ(Text(time.GetTimeString(TimeFormatOptions_Default)), u"13:05");

  // Longer than the 128-unit buffer: empty text.
  EXPECT_EQ(Text(time.GetTimeString(BString(std::u16string(130, u'x').c_str()))), u"");
  // Day 31 of April cannot be formatted as a date.
  EXPECT_EQ(Text(At(2026, 4, 31).GetDateString(DateFormatOptions_Default)), u"");
}

TEST_F(TimeTest, DayQuestionsAgainstNow) {
  EXPECT_TRUE(At(2026, 3, 15, 0, 0).IsToday());
  EXPECT_FALSE(At(2026, 3, 14, 23, 59).IsToday());
  EXPECT_TRUE(At(2026, 3, 14, 23, 59).IsYesterday());
  EXPECT_FALSE(At(2026, 3, 13, 12, 0).IsYesterday());

  EXPECT_TRUE(At(2026, 3, 15, 12, 0).IsWithinLastWeek());
  // Whole calendar days are counted, not hours: March 8 at 23:00 is only 6 days and about an hour
  // back, yet it counts as seven days and falls outside.
  EXPECT_TRUE(At(2026, 3, 9, 1, 0).IsWithinLastWeek());    // six days ago
  EXPECT_FALSE(At(2026, 3, 8, 23, 0).IsWithinLastWeek());  // seven days ago
  EXPECT_FALSE(At(2026, 3, 16, 1, 0).IsWithinLastWeek());  // tomorrow

  // Now is 2026-03-15 00:01. The window reaches 48 hours ahead.
  EXPECT_TRUE(At(2026, 3, 15, 0, 1).IsWithinTwentyFourHours());
  EXPECT_TRUE(At(2026, 3, 16, 6, 1).IsWithinTwentyFourHours());   // 30 hours ahead
  EXPECT_TRUE(At(2026, 3, 17, 0, 0).IsWithinTwentyFourHours());   // 47:59 ahead
  // The upper end is excluded and the lower end included: exactly now is inside, exactly 48 hours
  // ahead is not, and a single minute in the past is already outside.
  EXPECT_FALSE(At(2026, 3, 17, 0, 1).IsWithinTwentyFourHours());  // 48 hours ahead
  EXPECT_FALSE(At(2026, 3, 15, 0, 0).IsWithinTwentyFourHours());  // one minute ago
}

TEST_F(TimeTest, SameDayMovesTheSecondDate) {
  struct Case {
    Time a;
    Time b;
    int years, months, days;
    bool same;
  };
  // The offset is added to the second date, months before days. For January 30 with one month and
  // one day this gives February 28, then March 1; adding the day first would end on February 28
  // and not match. Results past a month's end are pulled back, so February 29, 2024 plus twelve
  // months is February 28, 2025. Two empty times are not the same day, even as each other.
  const Case cases[] = {
      {At(2026, 1, 31), At(2026, 3, 3), 0, 1, 0, false},       // compares with April 3
      {At(2026, 4, 3, 9), At(2026, 3, 3, 22), 0, 1, 0, true},  // hours do not count
      {At(2026, 4, 30), At(2026, 3, 31), 0, 1, 0, true},       // a month end stays one
      {At(2025, 2, 28), At(2024, 2, 29), 1, 0, 0, true},       // years are twelve months
      {At(2025, 12, 31), At(2026, 1, 1), 0, 0, -1, true},
      {At(2026, 3, 1), At(2026, 1, 30), 0, 1, 1, true},  // Jan 30 + 1 month is Feb 28, + 1 day
      {At(2026, 3, 1), Time(), 0, 0, 0, false},
      {Time(), Time(), 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.GetYear() << "-" << c.a.GetMonth() << "-" << c.a.GetDay() << " vs "
                                    << c.b.GetYear() << "-" << c.b.GetMonth() << "-" << c.b.GetDay());
    EXPECT_EQ(Time::IsSameDay(c.a, c.b, c.years, c.months, c.days), c.same);
  }
}

TEST_F(TimeTest, OutOfCalendarFieldsThrowFromDayQuestions) {
  // Such a date has nonzero fields, so it is not treated as an empty time, for which the day
  // questions simply answer false. It throws there, while the file time conversion reports 0
  // instead.
  const Time april31 = At(2026, 4, 31, 10, 0);
  EXPECT_THROW(april31.IsToday(), std::out_of_range);
  EXPECT_THROW(Time::IsSameDay(At(2026, 4, 1), april31), std::out_of_range);
  // Year 0 with a real month and day is also outside the calendar and throws.
  EXPECT_THROW(At(0, 5, 1, 10, 0).IsWithinLastWeek(), std::out_of_range);
  EXPECT_EQ(april31.GetFileTimeInt64(), 0u);
}

TEST_F(TimeTest, MinutesBetweenTruncateTowardZero) {
  // The difference is -90 seconds, or -1.5 minutes. Truncation gives -1, where rounding down would
  // give -2; the reversed call below gives 1.
  EXPECT_EQ(Time::GetMinutesBetweenTheseTwoTimes(At(2026, 3, 15, 10, 0), At(2026, 3, 15, 9, 58, 30)), -1);
  EXPECT_EQ(Time::GetMinutesBetweenTheseTwoTimes(At(2026, 3, 15, 9, 58, 30), At(2026, 3, 15, 10, 0)), 1);
  // Two hours and 59 seconds across midnight: the incomplete minute is dropped, leaving 120.
  EXPECT_EQ(Time::GetMinutesBetweenTheseTwoTimes(At(2026, 3, 14, 23, 0), At(2026, 3, 15, 1, 0, 59)), 120);
  const std::int64_t sinceEpoch = static_cast<std::int64_t>(At(1601, 1, 1, 0, 2).GetFileTimeInt64());
  // One minute is 60 seconds of 10,000,000 units each, so 600,000,000 units.
  EXPECT_EQ(sinceEpoch, 2 * 600'000'000LL);
  // An empty time has file time 0, which is the start of 1601. The difference is therefore
  // computed from there and not reported as an error.
  EXPECT_EQ(Time::GetMinutesBetweenTheseTwoTimes(Time(), At(1601, 1, 1, 0, 2)), 2);
}

TEST_F(TimeTest, FileTimesCountFrom1601In100Nanoseconds) {
  EXPECT_FALSE(Time::FromFileTime(winlocale::MakeFileTime(0)).IsValid());
  // 369 years with 89 leap days are 134,774 days, or 11,644,473,600 seconds, times 10,000,000
  // units.
  const Time unixEpoch = Time::FromFileTime(winlocale::MakeFileTime(116'444'736'000'000'000ull));
  EXPECT_EQ(unixEpoch.GetYear(), 1970);
  EXPECT_EQ(unixEpoch.GetMonth(), 1);
  EXPECT_EQ(unixEpoch.GetDay(), 1);
  EXPECT_EQ(unixEpoch.GetSystemTime().wDayOfWeek, 4);  // Thursday
  EXPECT_EQ(unixEpoch.GetFileTimeInt64(), 116'444'736'000'000'000ull);
  const Time leap = At(2024, 2, 29, 23, 59, 59);
  EXPECT_EQ(Time::FromFileTime(winlocale::MakeFileTime(leap.GetFileTimeInt64())).GetDay(), 29);
  // With the top bit set the value would be negative as a signed number. The conversion gives an
  // empty time and does not throw.
  EXPECT_FALSE(Time::FromFileTime(winlocale::MakeFileTime(1ull << 63)).IsValid());

  const Time now = Time::GetNow();
  EXPECT_EQ(now.GetDay(), 15);
  EXPECT_EQ(now.GetMinute(), 1);
}

TEST(TimeZones, LocalAndUtcFollowTz) {
  struct Case {
    const char* zone;
    Time local;
    Time utc;
  };
  // New York winter time is 5 hours behind UTC and summer time 4, so noon becomes 17:00 in January
  // and 16:00 in July. In TZ strings a minus sign means east of Greenwich: with IST-5:30, 3:00 on
  // January 1 is 21:30 on December 31, which also changes the year.
  const Case cases[] = {
      {"EST5EDT,M3.2.0,M11.1.0", At(2026, 1, 15, 12, 0), At(2026, 1, 15, 17, 0)},
      {"EST5EDT,M3.2.0,M11.1.0", At(2026, 7, 15, 12, 0), At(2026, 7, 15, 16, 0)},  // daylight time
      {"EST5EDT,M3.2.0,M11.1.0", At(2026, 1, 15, 22, 30), At(2026, 1, 16, 3, 30)},
      {"IST-5:30", At(2026, 1, 1, 3, 0), At(2025, 12, 31, 21, 30)},
      {"UTC0", At(2026, 6, 1, 8, 15), At(2026, 6, 1, 8, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // Made anew in each pass, so both conversions below run under the zone of their own case.
    TimeZone zone(c.zone);
    // Comparing file times checks date and time of day in one number, so a conversion that got the
    // hour right but the day wrong would fail.
    EXPECT_EQ(c.local.ToUTC().GetFileTimeInt64(), c.utc.GetFileTimeInt64());
    EXPECT_EQ(c.utc.ToLocal().GetFileTimeInt64(), c.local.GetFileTimeInt64());
  }
}

TEST(TimeZones, NowIsLocal) {
  TimeZone zone("IST-5:30");
  // The same instant as in the fixture, 00:01 UTC, is 05:31 when the zone is five and a half hours
  // ahead.
  sysclock::ManualClock clock(1000, std::chrono::system_clock::time_point(std::chrono::seconds(1773532860)));
  const Time now = Time::GetNow();
  EXPECT_EQ(now.GetSystemTime().wHour, 5);
  EXPECT_EQ(now.GetMinute(), 31);
}

}  // namespace
