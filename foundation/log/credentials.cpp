#include "foundation/log/credentials.h"

#include <string>
#include <string_view>

namespace Lumvik::Log {

namespace {

constexpr std::u16string_view kSchemeEnd = u"://";
constexpr std::u16string_view kMask = u"***";

bool EndsAuthority(char16_t unit) {
  return unit == u'/' || unit == u'?' || unit == u'#' || unit == u' ' || unit == u'\t' || unit == u'\r' ||
         unit == u'\n' || unit == u'"' || unit == u'\'' || unit == u'<' || unit == u'>';
}

// The range of the password in the authority that starts at `start`, if any.
bool FindPassword(std::u16string_view text, std::size_t start, std::size_t& passwordStart, std::size_t& passwordEnd,
                  std::size_t& authorityEnd) {
  authorityEnd = start;
  while (authorityEnd < text.size() && !EndsAuthority(text[authorityEnd])) ++authorityEnd;
  std::u16string_view authority = text.substr(start, authorityEnd - start);
  std::size_t at = authority.rfind(u'@');
  if (at == std::u16string_view::npos) return false;
  std::size_t colon = authority.substr(0, at).find(u':');
  if (colon == std::u16string_view::npos) return false;
  passwordStart = start + colon + 1;
  passwordEnd = start + at;
  return true;
}

}  // namespace

BString MaskCredentials(const BString& text) {
  std::u16string_view view = text.view();
  std::size_t scheme = view.find(kSchemeEnd);
  if (scheme == std::u16string_view::npos) return text;

  std::u16string masked;
  std::size_t copied = 0;
  for (; scheme != std::u16string_view::npos; scheme = view.find(kSchemeEnd, scheme + kSchemeEnd.size())) {
    std::size_t passwordStart, passwordEnd, authorityEnd;
    if (!FindPassword(view, scheme + kSchemeEnd.size(), passwordStart, passwordEnd, authorityEnd)) continue;
    masked.append(view.substr(copied, passwordStart - copied)).append(kMask);
    copied = passwordEnd;
    scheme = authorityEnd - kSchemeEnd.size();
  }
  if (copied == 0) return text;
  masked.append(view.substr(copied));
  return BString(masked.data(), static_cast<std::int32_t>(masked.size()));
}

}  // namespace Lumvik::Log
