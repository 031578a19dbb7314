/*
 * Extracts file names from locations and numbers from condition values.
 */
#include "services/music/queries/music_records.h"

#include <limits>

namespace Lumvik::database {

BString MusicPropertyInfo::Filename() const {
  const std::u16string_view location = Location.view();
  const std::size_t slash = location.rfind(u'\\');
  // "\Music\a.mp3" gives "a.mp3"; without a backslash, or with one just at the start, the whole
  // location comes back.
  if (slash == std::u16string_view::npos || slash == 0) return Location;
  return ToBString(location.substr(slash + 1));
}

std::int32_t MusicWhereConditions::NumberAt(std::size_t index, std::size_t skip) const {
  const Condition& condition = conditions_.at(index);
  if (const auto* number = std::get_if<std::int32_t>(&condition)) return *number;
  return ReadLeadingNumber(std::get<BString>(condition).view(), skip);
}

// "ID12" with skip 2 gives 12, and " -7x" with skip 0 gives -7. Text without digits there gives 0.
std::int32_t ReadLeadingNumber(std::u16string_view text, std::size_t skip) {
  if (skip >= text.size()) return 0;
  text.remove_prefix(skip);
  std::size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    // Capping at 2147483648 on every digit prevents overflow and still lets the lowest 32-bit
    // number through; positive values are cut to 2147483647 at the end.
    value = std::min(value * 10 + (text[at] - u'0'), kLimit);
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace Lumvik::database
