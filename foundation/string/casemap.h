// Case mapping of single 16-bit units, through ICU's simple case mapping.
//
// Never depends on the process locale. A unit whose mapping would leave the
// 16-bit range (or any surrogate) maps to itself. Safe on any thread.
#pragma once

namespace Bstrlib {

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

// Equal when identical or when their lower-case forms are identical.
inline bool UnitsEqualIgnoringCase(char16_t a, char16_t b) { return a == b || LowerUnit(a) == LowerUnit(b); }

}  // namespace Bstrlib
