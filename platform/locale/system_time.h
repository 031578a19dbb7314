// Broken-down times and file times of the phone's kernel, and the
// conversions between them and between UTC and local time.
//
// A file time counts 100-nanosecond intervals since 1 January 1601 (UTC or,
// for a "local file time", local). A SYSTEMTIME is valid for years 1601 to
// 30827 with month, day, hour, minute, second and milliseconds in range; its
// day of week is ignored on input and filled in on output. Local time follows
// the TZ environment variable (read afresh on every call), with the offset
// that holds at the instant converted. The conversions return false and leave
// the output alone on bad input. Thread-safe.
#pragma once

#include <cstdint>

namespace winlocale {

struct SYSTEMTIME {
  std::uint16_t wYear;
  std::uint16_t wMonth;      // 1 to 12
  std::uint16_t wDayOfWeek;  // 0 Sunday to 6 Saturday
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};

struct FILETIME {
  std::uint32_t dwLowDateTime;
  std::uint32_t dwHighDateTime;
};

inline constexpr std::uint64_t FileTimeValue(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline constexpr FILETIME MakeFileTime(std::uint64_t value) {
  return FILETIME{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

// Fails for file times of 2^63 and above.
bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
bool FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
bool LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);

// The current time (sysclock::Now) in UTC and in local time.
void GetSystemTime(SYSTEMTIME* systemTime);
void GetLocalTime(SYSTEMTIME* systemTime);

// True when the fields name a real moment in the SYSTEMTIME range.
bool IsValidSystemTime(const SYSTEMTIME& time);
// True when year, month and day name a real date in the SYSTEMTIME range.
bool IsValidSystemDate(const SYSTEMTIME& time);
// 0 Sunday to 6 Saturday, for a valid date.
std::uint16_t DayOfWeek(const SYSTEMTIME& time);

}  // namespace winlocale
