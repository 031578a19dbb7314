/*
 * Wraps one SYSTEMTIME and answers questions about it by turning it into whichever form makes the
 * answer simple. Differences and UTC conversions go through FILETIME, a single count of time
 * units; questions about days go through a calendar date, which ignores the time of day. Text
 * comes from the platform's locale formatting through one shared helper. IsValid guards the
 * conversions, because an all-zero record is no real date.
 */
#include "services/time/time_value.h"

#include <boost/date_time/gregorian/gregorian.hpp>

#include "platform/locale/locale_format.h"

namespace Lumvik::Services {

namespace {

using namespace winlocale;

// A FILETIME unit is 100 nanoseconds, so a minute is 60 * 10,000,000 = 600,000,000 units and a day
// is 1440 times that.
constexpr std::uint64_t kFileTimePerMinute = 600'000'000;
constexpr std::uint64_t kFileTimePerDay = 864'000'000'000;
constexpr int kFormatBufferUnits = 128;

boost::gregorian::date CalendarDate(const Time& time) {
  return boost::gregorian::date(time.GetYear(), time.GetMonth(), time.GetDay());
}

// Runs the formatter on a stack buffer. The buffer is not initialised, so it is read only when the
// formatter reports a length above 0.
template <class Formatter>
BString Formatted(Formatter format) {
  char16_t buffer[kFormatBufferUnits];
  return format(buffer, kFormatBufferUnits) > 0 ? BString(buffer) : BString();
}

}  // namespace

Time Time::FromFileTime(const FILETIME& fileTime) {
  Time result;
  // Returns a fresh Time on failure, so a partly written result never gets out.
  if (FileTimeValue(fileTime) == 0 || !FileTimeToSystemTime(&fileTime, &result.m_Time)) return Time();
  return result;
}

Time Time::GetNow() {
  Time now;
  GetLocalTime(&now.m_Time);
  return now;
}

// ToUTC and ToLocal differ only in the function passed here. The three steps run in order and the
// first failure stops the chain, so no later step reads an unset FILETIME.
Time Time::Converted(FileTimeConversion conversion) const {
  if (!IsValid()) return Time();
  FILETIME from;
  FILETIME to;
  Time result;
  if (!SystemTimeToFileTime(&m_Time, &from) || !conversion(&from, &to) || !FileTimeToSystemTime(&to, &result.m_Time)) {
    return Time();
  }
  return result;
}

Time Time::ToUTC() const { return Converted(LocalFileTimeToFileTime); }

Time Time::ToLocal() const { return Converted(FileTimeToLocalFileTime); }

std::uint64_t Time::GetFileTimeInt64() const {
  FILETIME fileTime;
  if (!IsValid() || !SystemTimeToFileTime(&m_Time, &fileTime)) return 0;
  return FileTimeValue(fileTime);
}

std::uint16_t Time::GetHour() const {
  if (GetIsTwentyFourHour()) return m_Time.wHour;
  // Midnight, hour 0, reads as 12 on a 12-hour clock; 13 becomes 1 and noon stays 12.
  if (m_Time.wHour == 0) return 12;
  return m_Time.wHour > 12 ? m_Time.wHour - 12 : m_Time.wHour;
}

bool Time::GetIsAM() const { return !GetIsTwentyFourHour() && m_Time.wHour < 12; }

bool Time::GetIsPM() const { return !GetIsTwentyFourHour() && m_Time.wHour >= 12; }

bool Time::IsValid() const noexcept {
  return m_Time.wYear != 0 || m_Time.wMonth != 0 || m_Time.wDay != 0 || m_Time.wHour != 0 || m_Time.wMinute != 0;
}

bool Time::GetIsTwentyFourHour() {
  char16_t item[10];
  // The item's text starts with 0 for a 12-hour clock and 1 for a 24-hour clock, so the first
  // character decides.
  if (GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_ITIME, item, 10) == 0) return true;
  return item[0] != u'0';
}

BString Time::GetTimeString(TimeFormatOptions options) const {
  std::uint32_t flags = TIME_NOSECONDS;
  if (options == TimeFormatOptions_ExcludeTimeMarker) flags |= TIME_NOTIMEMARKER;
  return Formatted([&](char16_t* buffer, int capacity) {
    return GetTimeFormat(LOCALE_USER_DEFAULT, flags, &m_Time, nullptr, buffer, capacity);
  });
}

BString Time::GetTimeString(const BString& format) const {
  return Formatted([&](char16_t* buffer, int capacity) {
    return GetTimeFormat(LOCALE_USER_DEFAULT, 0, &m_Time, format.text(), buffer, capacity);
  });
}

BString Time::GetDateString(DateFormatOptions options) const {
  std::uint32_t flags = 0;
  const char16_t* picture = nullptr;
  switch (options) {
    case DateFormatOptions_UseLongDate: flags = DATE_LONGDATE; break;
    // A picture goes with flags 0, because the platform does not accept the long-date style
    // together with a picture.
    case DateFormatOptions_UseDayOfWeek: picture = u"dddd"; break;
    case DateFormatOptions_UseYearMonth: flags = DATE_YEARMONTH; break;
    default: break;
  }
  return Formatted([&](char16_t* buffer, int capacity) {
    return GetDateFormat(LOCALE_USER_DEFAULT, flags, &m_Time, picture, buffer, capacity);
  });
}

BString Time::GetDateString(const BString& format) const {
  return Formatted([&](char16_t* buffer, int capacity) {
    return GetDateFormat(LOCALE_USER_DEFAULT, 0, &m_Time, format.text(), buffer, capacity);
  });
}

bool Time::IsToday() const { return IsSameDay(*this, GetNow(), 0, 0, 0); }

bool Time::IsYesterday() const { return IsSameDay(*this, GetNow(), 0, 0, -1); }

bool Time::IsWithinLastWeek() const {
  if (!IsValid()) return false;
  // Counts calendar days, not hours. On a Sunday, the Monday before is 6 days back and counts even
  // at 00:01; the Sunday before is 7 and does not. A future date gives a negative count.
  const long days = (CalendarDate(GetNow()) - CalendarDate(*this)).days();
  return days >= 0 && days <= 6;
}

// True from now up to 48 hours ahead, not 24: the whole days between are
// counted by truncation and fewer than two pass. The wider window is intended;
// keep it.
bool Time::IsWithinTwentyFourHours() const {
  const std::uint64_t when = GetFileTimeInt64();
  const std::uint64_t now = GetNow().GetFileTimeInt64();
  // Must come before the unsigned subtraction, which would wrap for an earlier time. An invalid
  // Time has file time 0 and leaves here.
  if (when < now) return false;
  return (when - now) / kFileTimePerDay < 2;
}

bool Time::IsSameDay(const Time& a, const Time& b, int years, int months, int days) {
  if (!a.IsValid() || !b.IsValid()) return false;
  boost::gregorian::date moved = CalendarDate(b);
  // The order matters because a month step can shorten the day. 30 January 2023 moved by one month
  // and one day becomes 28 February, then 1 March; with the day first it would end on 28 February.
  moved += boost::gregorian::months(years * 12);
  moved += boost::gregorian::months(months);
  moved += boost::gregorian::days(days);
  return CalendarDate(a) == moved;
}

std::int32_t Time::GetMinutesBetweenTheseTwoTimes(const Time& a, const Time& b) {
  // The unsigned difference may wrap, and the signed cast turns it back into a negative number.
  // When b is 90 seconds before a, it is -900,000,000 and the result is -1.
  const auto difference = static_cast<std::int64_t>(b.GetFileTimeInt64() - a.GetFileTimeInt64());
  return static_cast<std::int32_t>(difference / static_cast<std::int64_t>(kFileTimePerMinute));
}

}  // namespace Lumvik::Services
