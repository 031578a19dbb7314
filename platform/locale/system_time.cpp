/*
 * Converts between file times, calendar fields and local time, using day numbers and seconds
 * relative to 1970 as the common ground. The calendar work is pure integer arithmetic on 400-year
 * eras; the C library supplies just the offset of local time. The current-time functions chain
 * these steps: clock reading to file time, then, for local time, the shift by the offset, then the
 * split into fields.
 */
#include "platform/locale/system_time.h"

#include <time.h>

#include <chrono>
#include <limits>

#include "platform/clock/clock.h"

namespace winlocale {

namespace {

constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;
// Exactly 134774 days of 86,400 seconds, so dividing it by kSecondsPerDay loses nothing.
constexpr std::int64_t kUnixEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
constexpr std::uint64_t kLargestFileTime = std::numeric_limits<std::int64_t>::max();

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years run from March here, so a leap day falls at the end of its year and January and February
  // count to the year before.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // Months number from March as 0, and the fraction yields their 31 and 30 day pattern. For
  // 1970-01-01 the year is 1969 and the month 10, so the day of the year is 1532 / 5 = 306, the
  // day of the era 135080, and the result 4 * 146097 + 135080 - 719468 = 0.
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999 gives year 399, where a plain division would give 400.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Inverts the month formula above: day 306 gives 1532 / 153 = 10, which is January, day 1, of
  // the following calendar year.
  const unsigned shifted = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
  return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// The offset of local time from UTC, in seconds, at the instant `unixSeconds`.
std::int64_t LocalOffsetAt(std::int64_t unixSeconds) {
  const auto instant = static_cast<time_t>(unixSeconds);
  struct tm local {};
  // A time the C library cannot break down is treated as UTC.
  if (!localtime_r(&instant, &local)) return 0;
  return local.tm_gmtoff;
}

std::int64_t UnixSeconds(std::uint64_t fileTime) {
  return static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kUnixEpochSeconds;
}

// Adds `seconds` to a file time; false when the result leaves the file-time range.
bool Shift(std::uint64_t fileTime, std::int64_t seconds, FILETIME* result) {
  const std::int64_t shifted = static_cast<std::int64_t>(fileTime) + seconds * kTicksPerSecond;
  if (shifted < 0 || static_cast<std::uint64_t>(shifted) > kLargestFileTime) return false;
  *result = MakeFileTime(static_cast<std::uint64_t>(shifted));
  return true;
}

std::uint64_t FileTimeOf(std::chrono::system_clock::time_point time) {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
  const std::int64_t sinceUnix = std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count();
  return static_cast<std::uint64_t>(sinceUnix + kUnixEpochSeconds * kTicksPerSecond);
}

}  // namespace

// The month is tested before DaysInMonth uses it as an index, so the order of the conditions
// matters.
bool IsValidSystemDate(const SYSTEMTIME& time) {
  return time.wYear >= 1601 && time.wYear <= 30827 && time.wMonth >= 1 && time.wMonth <= 12 && time.wDay >= 1 &&
         time.wDay <= DaysInMonth(time.wYear, time.wMonth);
}

bool IsValidSystemTime(const SYSTEMTIME& time) {
  return IsValidSystemDate(time) && time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 &&
         time.wMilliseconds < 1000;
}

std::uint16_t DayOfWeek(const SYSTEMTIME& time) {
  const std::int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay);
  // The remainder lies between -6 and 6, and adding 4 + 7 keeps it positive: day -1 gives 10 % 7 =
  // 3, a Wednesday.
  return static_cast<std::uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
}

bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  const std::uint64_t value = FileTimeValue(*fileTime);
  if (value > kLargestFileTime) return false;
  const auto ticks = static_cast<std::int64_t>(value);
  const std::int64_t seconds = ticks / kTicksPerSecond;
  const std::int64_t secondOfDay = seconds % kSecondsPerDay;
  // Seconds since 1601 are never negative here, so division and remainder round down as needed
  // before the day number moves to the 1970 base.
  const CivilDate date = CivilFromDays(seconds / kSecondsPerDay - kUnixEpochSeconds / kSecondsPerDay);
  SYSTEMTIME result{};
  result.wYear = static_cast<std::uint16_t>(date.year);
  result.wMonth = static_cast<std::uint16_t>(date.month);
  result.wDay = static_cast<std::uint16_t>(date.day);
  result.wHour = static_cast<std::uint16_t>(secondOfDay / 3600);
  result.wMinute = static_cast<std::uint16_t>(secondOfDay / 60 % 60);
  result.wSecond = static_cast<std::uint16_t>(secondOfDay % 60);
  result.wMilliseconds = static_cast<std::uint16_t>(ticks % kTicksPerSecond / kTicksPerMillisecond);
  result.wDayOfWeek = DayOfWeek(result);
  *systemTime = result;
  return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
  const SYSTEMTIME& time = *systemTime;
  // The year limit also keeps the tick count below 2^63.
  if (!IsValidSystemTime(time)) return false;
  const std::int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay) + kUnixEpochSeconds / kSecondsPerDay;
  const std::int64_t seconds = days * kSecondsPerDay + time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
  *fileTime =
      MakeFileTime(static_cast<std::uint64_t>(seconds * kTicksPerSecond + time.wMilliseconds * kTicksPerMillisecond));
  return true;
}

bool FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  const std::uint64_t value = FileTimeValue(*fileTime);
  if (value > kLargestFileTime) return false;
  // localtime_r need not reread TZ, so a changed zone is picked up here.
  tzset();
  return Shift(value, LocalOffsetAt(UnixSeconds(value)), localFileTime);
}

bool LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  const std::uint64_t value = FileTimeValue(*localFileTime);
  if (value > kLargestFileTime) return false;
  tzset();
  // The offset of the instant itself: guess with the offset at the local
  // reading taken as UTC, then correct once when that crosses a change.
  const std::int64_t local = UnixSeconds(value);
  // Take a zone going from +1 to +2 hours at 01:00 UTC. A local 01:30 first finds +2, then looks
  // at 23:30 UTC, finds +1, and correctly becomes 00:30 UTC.
  std::int64_t offset = LocalOffsetAt(local);
  const std::int64_t corrected = LocalOffsetAt(local - offset);
  if (corrected != offset) offset = corrected;
  return Shift(value, -offset, fileTime);
}

void GetSystemTime(SYSTEMTIME* systemTime) {
  const FILETIME now = MakeFileTime(FileTimeOf(sysclock::Now()));
  FileTimeToSystemTime(&now, systemTime);
}

void GetLocalTime(SYSTEMTIME* systemTime) {
  const FILETIME now = MakeFileTime(FileTimeOf(sysclock::Now()));
  FILETIME local;
  // A failed conversion leaves `local` unset, so UTC stands in.
  if (!FileTimeToLocalFileTime(&now, &local)) local = now;
  FileTimeToSystemTime(&local, systemTime);
}

}  // namespace winlocale
