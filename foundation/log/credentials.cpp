#include "foundation/log/credentials.h"

#include <string>
#include <string_view>

#include "foundation/url/authority.h"

namespace Lumvik::Log {

namespace {

constexpr std::u16string_view kSchemeEnd = u"://";
constexpr std::u16string_view kMask = u"***";
constexpr std::u16string_view kLineEnds = u"\r\n";

// The rest of the line that starts at `start`.
std::u16string_view LineFrom(std::u16string_view text, std::size_t start) {
  std::u16string_view rest = text.substr(start);
  return rest.substr(0, rest.find_first_of(kLineEnds));
}

}  // namespace

BString MaskCredentials(const BString& text) {
  const std::u16string_view view = text.view();
  std::u16string masked;
  std::size_t copied = 0;
  for (std::size_t scheme = view.find(kSchemeEnd); scheme != std::u16string_view::npos;
       scheme = view.find(kSchemeEnd, scheme + kSchemeEnd.size())) {
    const std::u16string_view location = LineFrom(view, scheme + kSchemeEnd.size());
    const auto parts =
        calvane::urltext::SplitAuthority(location.substr(0, calvane::urltext::AuthorityLength(location)));
    if (!parts.password || parts.password->empty()) continue;
    const std::size_t passwordStart = static_cast<std::size_t>(parts.password->data() - view.data());
    masked.append(view.substr(copied, passwordStart - copied)).append(kMask);
    copied = passwordStart + parts.password->size();
    scheme = copied - kSchemeEnd.size();  // the search goes on after the password
  }
  if (copied == 0) return text;
  masked.append(view.substr(copied));
  return BString(masked.data(), static_cast<std::int32_t>(masked.size()));
}

}  // namespace Lumvik::Log
