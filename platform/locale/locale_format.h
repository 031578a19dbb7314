// The phone's locale formatting: GetTimeFormat, GetDateFormat and
// GetLocaleInfo, with the tables of English (United States) for every locale.
//
// Pictures use the usual elements: h hh H HH m mm s ss t tt for times; d dd
// ddd dddd M MM MMM MMMM y yy yyyy g gg for dates; text in single quotes is
// copied ('' is a quote). The formatters return the number of units written
// with the terminator, the size needed when `capacity` is 0, and 0 on failure
// (a time or date out of range, a buffer too small, flags given with a date
// picture). The locale's time picture follows the 12/24-hour item LOCALE_ITIME,
// which tests switch through platform/locale/test_control.h. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/locale/system_time.h"

namespace winlocale {

using LCID = std::uint32_t;
using LCTYPE = std::uint32_t;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;

inline constexpr LCTYPE LOCALE_ITIME = 0x23;  // "0" 12-hour clock, "1" 24-hour clock

inline constexpr std::uint32_t TIME_NOMINUTESORSECONDS = 0x1;
inline constexpr std::uint32_t TIME_NOSECONDS = 0x2;
inline constexpr std::uint32_t TIME_NOTIMEMARKER = 0x4;
inline constexpr std::uint32_t TIME_FORCE24HOURFORMAT = 0x8;

inline constexpr std::uint32_t DATE_SHORTDATE = 0x1;
inline constexpr std::uint32_t DATE_LONGDATE = 0x2;
inline constexpr std::uint32_t DATE_YEARMONTH = 0x8;

int GetTimeFormat(LCID locale, std::uint32_t flags, const SYSTEMTIME* time, const char16_t* format, char16_t* buffer,
                  int capacity);
int GetDateFormat(LCID locale, std::uint32_t flags, const SYSTEMTIME* time, const char16_t* format, char16_t* buffer,
                  int capacity);
// Only LOCALE_ITIME is known; other items fail.
int GetLocaleInfo(LCID locale, LCTYPE item, char16_t* buffer, int capacity);

}  // namespace winlocale
