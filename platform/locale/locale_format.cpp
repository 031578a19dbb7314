/*
 * Formats times and dates in US English from a picture such as "h:mm tt", ignoring the locale
 * argument. Tokenize cuts the picture into elements and literal text, the time flags drop or
 * change elements, the append functions write the values and Deliver hands out the result. Both
 * formatters check the SYSTEMTIME first, because the append functions do not check it themselves.
 * The one piece of shared state is the clock setting, which picks the default time picture and
 * answers GetLocaleInfo.
 */
#include "platform/locale/locale_format.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "platform/locale/test_control.h"

namespace winlocale {

namespace {

std::atomic<bool> twentyFourHourClock{false};

// English (United States).
constexpr std::u16string_view kTimePicture12 = u"h:mm:ss tt";
constexpr std::u16string_view kTimePicture24 = u"HH:mm:ss";
constexpr std::u16string_view kShortDatePicture = u"M/d/yyyy";
constexpr std::u16string_view kLongDatePicture = u"dddd, MMMM d, yyyy";
constexpr std::u16string_view kYearMonthPicture = u"MMMM yyyy";
constexpr std::u16string_view kDayNames[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                              u"Thursday", u"Friday", u"Saturday"};
constexpr std::u16string_view kMonthNames[12] = {u"January",   u"February", u"March",    u"April",
                                                 u"May",       u"June",     u"July",     u"August",
                                                 u"September", u"October",  u"November", u"December"};

// One element of a picture: a run of one element letter, or literal text.
struct Token {
  char16_t letter;  // 0 for literal text
  // The length of the run, which sets zero padding or the form of a name; 0 for literal text.
  std::size_t count;
  std::u16string text;
};

// Text in single quotes is literal even where it holds element letters, and a doubled quote inside
// it stands for one quote. With the letters "hHmst", the picture "h 'o''clock'" gives the element
// h and the literal " o'clock".
std::vector<Token> Tokenize(std::u16string_view picture, std::u16string_view letters) {
  std::vector<Token> tokens;
  auto appendLiteral = [&](char16_t unit) {
    // Neighbouring literal units join into one token, so DropElements can remove a whole separator
    // with a single pop.
    if (tokens.empty() || tokens.back().letter != 0) tokens.push_back({0, 0, {}});
    tokens.back().text += unit;
  };
  for (std::size_t i = 0; i < picture.size();) {
    const char16_t unit = picture[i];
    if (unit == u'\'') {
      // A quote that is never closed takes the rest of the picture as literal text.
      for (++i; i < picture.size(); ++i) {
        if (picture[i] != u'\'') {
          appendLiteral(picture[i]);
        } else if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
          appendLiteral(u'\'');
          ++i;
        } else {
          break;
        }
      }
      ++i;  // past the closing quote
    } else if (letters.find(unit) != std::u16string_view::npos) {
      std::size_t run = 1;
      while (i + run < picture.size() && picture[i + run] == unit) ++run;
      tokens.push_back({unit, run, {}});
      i += run;
    } else {
      appendLiteral(unit);
      ++i;
    }
  }
  return tokens;
}

// Drops every element whose letter is in `letters`, with the literal text
// that separates it from the element before it (":ss", " tt").
void DropElements(std::vector<Token>& tokens, std::u16string_view letters) {
  std::vector<Token> kept;
  for (Token& token : tokens) {
    if (token.letter != 0 && letters.find(token.letter) != std::u16string_view::npos) {
      // Dropping "s" from "h:mm:ss tt" removes the second colon as well and leaves "h:mm tt".
      // Literal text that opens the picture stays, since kept then holds just that one token.
      if (kept.size() >= 2 && kept.back().letter == 0) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(token));
  }
  tokens = std::move(kept);
}

// Pads but never cuts: with two digits asked, 7 becomes "07" and 123 stays "123". The loop runs at
// least once, so 0 gives "0".
void AppendNumber(std::u16string& out, unsigned value, std::size_t minimumDigits) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value);
  if (digits.size() < minimumDigits) out.append(minimumDigits - digits.size(), u'0');
  out += digits;
}

void AppendTimeElement(std::u16string& out, const Token& token, const SYSTEMTIME& time) {
  // Longer runs count as two, so "hhh" prints like "hh".
  const std::size_t width = std::min<std::size_t>(token.count, 2);
  switch (token.letter) {
    // Hours 0 and 12 both print as 12, and 13 prints as 1.
    case u'h': AppendNumber(out, time.wHour % 12 == 0 ? 12 : time.wHour % 12, width); break;
    case u'H': AppendNumber(out, time.wHour, width); break;
    case u'm': AppendNumber(out, time.wMinute, width); break;
    case u's': AppendNumber(out, time.wSecond, width); break;
    // The width cuts the marker: "t" gives "A" or "P", "tt" gives "AM" or "PM".
    case u't': out += std::u16string_view(time.wHour < 12 ? u"AM" : u"PM").substr(0, width); break;
  }
}

void AppendDateElement(std::u16string& out, const Token& token, const SYSTEMTIME& time) {
  switch (token.letter) {
    case u'd':
      if (token.count <= 2) {
        AppendNumber(out, time.wDay, token.count);
      } else {
        // The table starts with Sunday, so DayOfWeek has to count from Sunday as 0.
        const std::u16string_view name = kDayNames[DayOfWeek(time)];
        // Three letters give the first three of the name, "Wed"; four or more give it whole.
        out += token.count == 3 ? name.substr(0, 3) : name;
      }
      break;
    case u'M':
      if (token.count <= 2) {
        AppendNumber(out, time.wMonth, token.count);
      } else {
        // Months count from 1 and the table from 0; the index relies on GetDateFormat having
        // checked the date.
        const std::u16string_view name = kMonthNames[time.wMonth - 1];
        out += token.count == 3 ? name.substr(0, 3) : name;
      }
      break;
    case u'y':
      if (token.count <= 2) {
        // For 2005, "y" gives "5" and "yy" gives "05"; longer runs print the full year.
        AppendNumber(out, time.wYear % 100, token.count);
      } else {
        AppendNumber(out, time.wYear, 4);
      }
      break;
    case u'g': out += u"A.D."; break;
  }
}

// Copies `text` and its terminator out as the formatters promise.
int Deliver(const std::u16string& text, char16_t* buffer, int capacity) {
  // The count includes the terminator: "9:05 AM" has 7 units and needs 8. A capacity of 0 asks for
  // this size and may come with a null buffer; a capacity too small writes nothing and returns 0.
  const int needed = static_cast<int>(text.size()) + 1;
  if (capacity == 0) return needed;
  if (capacity < needed || !buffer) return 0;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return needed;
}

}  // namespace

int GetTimeFormat(LCID, std::uint32_t flags, const SYSTEMTIME* time, const char16_t* format, char16_t* buffer,
                  int capacity) {
  if (!time || capacity < 0) return 0;
  if (time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59 || time->wMilliseconds > 999) return 0;
  // A picture from the caller overrides the clock setting.
  const std::u16string_view picture =
      format ? std::u16string_view(format) : (twentyFourHourClock ? kTimePicture24 : kTimePicture12);
  std::vector<Token> tokens = Tokenize(picture, u"hHmst");
  if (flags & TIME_NOMINUTESORSECONDS) DropElements(tokens, u"ms");
  if (flags & TIME_NOSECONDS) DropElements(tokens, u"s");
  if (flags & TIME_NOTIMEMARKER) DropElements(tokens, u"t");
  std::u16string text;
  for (Token& token : tokens) {
    // Changed after tokenizing, so the run length is kept: at 15:04, "h:mm" gives "15:04". The
    // AM/PM marker remains unless TIME_NOTIMEMARKER is set too.
    if (token.letter == u'h' && (flags & TIME_FORCE24HOURFORMAT)) token.letter = u'H';
    if (token.letter == 0) {
      text += token.text;
    } else {
      AppendTimeElement(text, token, *time);
    }
  }
  return Deliver(text, buffer, capacity);
}

int GetDateFormat(LCID, std::uint32_t flags, const SYSTEMTIME* time, const char16_t* format, char16_t* buffer,
                  int capacity) {
  if (!time || capacity < 0 || !IsValidSystemDate(*time)) return 0;
  // The flags choose among the built-in pictures, so they are refused together with a picture from
  // the caller.
  if (format && flags != 0) return 0;
  // Used when neither date flag below is set; July 4, 2005 gives "7/4/2005".
  std::u16string_view picture = kShortDatePicture;
  if (format) {
    picture = format;
  } else if (flags & DATE_LONGDATE) {
    // Tested first, so the long date wins when both flags are set.
    picture = kLongDatePicture;
  } else if (flags & DATE_YEARMONTH) {
    picture = kYearMonthPicture;
  }
  std::u16string text;
  for (const Token& token : Tokenize(picture, u"dMyg")) {
    if (token.letter == 0) {
      text += token.text;
    } else {
      AppendDateElement(text, token, *time);
    }
  }
  return Deliver(text, buffer, capacity);
}

int GetLocaleInfo(LCID, LCTYPE item, char16_t* buffer, int capacity) {
  if (item != LOCALE_ITIME || capacity < 0) return 0;
  // "1" stands for the 24-hour clock and "0" for the 12-hour one; either needs room for two units.
  return Deliver(twentyFourHourClock ? u"1" : u"0", buffer, capacity);
}

namespace testing {

// Affects default time pictures and LOCALE_ITIME from the next call on.
void SetTwentyFourHourClock(bool twentyFourHour) { twentyFourHourClock = twentyFourHour; }

}  // namespace testing

}  // namespace winlocale
