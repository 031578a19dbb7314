// Small text helpers shared by the location types: path separators, the
// query part and views turned back into strings. Pure functions.
#pragma once

#include <string_view>

#include "foundation/string/bstring.h"

namespace calvane::urltext {

inline constexpr std::u16string_view kSeparators = u"\\/";

inline bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// `path` up to its first "?".
inline std::u16string_view WithoutQuery(std::u16string_view path) { return path.substr(0, path.find(u'?')); }

inline BString FromView(std::u16string_view units) {
  return BString(units.data(), static_cast<std::int32_t>(units.size()));
}

}  // namespace calvane::urltext
