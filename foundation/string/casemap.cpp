/*
 * Passes single units to ICU's case mapping and returns the original unit when the mapped code
 * point does not fit 16 bits.
 */
#include "foundation/string/casemap.h"

#include <unicode/uchar.h>

namespace Bstrlib {
namespace {

char16_t Within16Bits(char16_t unit, UChar32 mapped) {
  return mapped >= 0 && mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

}  // namespace

char16_t LowerNonAscii(char16_t unit) { return Within16Bits(unit, u_tolower(unit)); }
char16_t UpperNonAscii(char16_t unit) { return Within16Bits(unit, u_toupper(unit)); }

}  // namespace Bstrlib
