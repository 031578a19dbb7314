// Lumvik::Services::Time: the date and time value that services hand to
// scripts and that scripts compare and format.
//
// A Time is one platform SYSTEMTIME record and nothing else. Year, month,
// day, hour and minute all 0 means no time (invalid); a new Time is all zero.
// Values are usually local times (GetNow, the services' converted file times).
// Formatting uses the user's locale and gives empty text when the platform
// cannot format. The day questions build calendar dates and throw the date
// library's std::out_of_range errors for a valid Time with a field out of the
// calendar's range (day 31 of April, year 0). A plain value: copy freely; any
// thread, though the locale and the clock are read at each call.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"
#include "platform/locale/system_time.h"

namespace Lumvik::Services {

enum TimeFormatOptions {
  TimeFormatOptions_Default = 0,
  TimeFormatOptions_ExcludeTimeMarker = 1,
};

enum DateFormatOptions {
  DateFormatOptions_Default = 0,
  DateFormatOptions_UseShortDate = 1,
  DateFormatOptions_UseLongDate = 2,
  DateFormatOptions_UseDayOfWeek = 3,
  DateFormatOptions_UseYearMonth = 4,
};

class Time {
 public:
  Time() noexcept : m_Time{} {}
  explicit Time(const winlocale::SYSTEMTIME& time) noexcept : m_Time(time) {}

  // A zero file time, or one the platform cannot convert, gives the invalid Time.
  static Time FromFileTime(const winlocale::FILETIME& fileTime);
  // The current local time.
  static Time GetNow();

  // The value taken as local time and converted to UTC, or taken as UTC and
  // converted to local time. An invalid Time gives an invalid Time.
  Time ToUTC() const;
  Time ToLocal() const;
  // 0 for an invalid Time (or one the platform cannot convert).
  std::uint64_t GetFileTimeInt64() const;

  const winlocale::SYSTEMTIME& GetSystemTime() const noexcept { return m_Time; }
  std::uint16_t GetYear() const noexcept { return m_Time.wYear; }
  std::uint16_t GetMonth() const noexcept { return m_Time.wMonth; }
  std::uint16_t GetDay() const noexcept { return m_Time.wDay; }
  std::uint16_t GetMinute() const noexcept { return m_Time.wMinute; }
  // The hour on the user's clock: 12, 1 to 11 with a 12-hour clock.
  std::uint16_t GetHour() const;
  // Both false with a 24-hour clock.
  bool GetIsAM() const;
  bool GetIsPM() const;
  bool IsValid() const noexcept;

  // The system locale's 12/24-hour item; true when it cannot be read.
  static bool GetIsTwentyFourHour();

  BString GetTimeString(TimeFormatOptions options) const;
  BString GetTimeString(const BString& format) const;
  BString GetDateString(DateFormatOptions options) const;
  BString GetDateString(const BString& format) const;

  bool IsToday() const;
  bool IsYesterday() const;
  // Today or one of the six days before it; false for an invalid Time.
  bool IsWithinLastWeek() const;
  // Not before now and less than two whole days ahead (see the definition).
  bool IsWithinTwentyFourHours() const;

  // False when either is invalid; otherwise whether a's date equals b's date
  // moved by `years` (as 12 months each), then `months` (a month end stays a
  // month end), then `days`.
  static bool IsSameDay(const Time& a, const Time& b, int years = 0, int months = 0, int days = 0);
  // (b - a) in whole minutes, toward zero; an invalid Time counts as file time 0.
  static std::int32_t GetMinutesBetweenTheseTwoTimes(const Time& a, const Time& b);

 private:
  using FileTimeConversion = bool (*)(const winlocale::FILETIME*, winlocale::FILETIME*);
  Time Converted(FileTimeConversion conversion) const;

  winlocale::SYSTEMTIME m_Time;
};

}  // namespace Lumvik::Services
