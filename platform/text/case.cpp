/*
 * Supplies the parts of caseless text handling that are not inline: ICU's mapping for single
 * units, and comparison and lowering of whole texts.
 */
#include "platform/text/case.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace text {

namespace {

char16_t Within16Bits(char16_t unit, UChar32 mapped) {
  return mapped >= 0 && mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

}  // namespace

char16_t LowerNonAscii(char16_t unit) { return Within16Bits(unit, u_tolower(unit)); }
char16_t UpperNonAscii(char16_t unit) { return Within16Bits(unit, u_toupper(unit)); }

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  // Given both ends, std::equal finds texts of different lengths unequal without reading past the
  // shorter.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), UnitsEqualIgnoringCase);
}

std::u16string ToLower(std::u16string_view text) {
  std::u16string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerUnit);
  return lower;
}

}  // namespace text
