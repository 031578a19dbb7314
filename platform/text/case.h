// Case without regard to the process locale: the one rule by which the
// system maps 16-bit text to lower or upper case and compares it without
// regard to case (names of files, keys, windows, devices; caseless string
// operations).
//
// Each UTF-16 unit is mapped on its own through ICU's simple case mapping; a
// unit whose mapping would leave the 16-bit range (and every surrogate) maps
// to itself, so a mapped text keeps its length. Two units are equal without
// regard to case when their lower-case forms are. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace text {

char16_t LowerNonAscii(char16_t unit);
char16_t UpperNonAscii(char16_t unit);

inline char16_t LowerUnit(char16_t unit) {
  if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
  return LowerNonAscii(unit);
}

inline char16_t UpperUnit(char16_t unit) {
  if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
  return UpperNonAscii(unit);
}

inline bool UnitsEqualIgnoringCase(char16_t a, char16_t b) { return a == b || LowerUnit(a) == LowerUnit(b); }

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b);

// The lower-case form: two texts are equal without regard to case exactly
// when their lower-case forms are equal (a key for maps and stored names).
std::u16string ToLower(std::u16string_view text);

}  // namespace text
