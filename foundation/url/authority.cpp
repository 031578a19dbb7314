#include "foundation/url/authority.h"

namespace calvane::urltext {

namespace {

// The text before the first `separator` into `before`, the rest after it; none when absent.
std::optional<std::u16string_view> SplitAt(std::u16string_view text, char16_t separator, std::u16string_view& before) {
  const std::size_t at = text.find(separator);
  before = text.substr(0, at);
  if (at == std::u16string_view::npos) return std::nullopt;
  return text.substr(at + 1);
}

}  // namespace

AuthorityParts SplitAuthority(std::u16string_view authority) {
  AuthorityParts parts;
  std::u16string_view credentials;
  std::u16string_view hostAndPort = authority;
  if (const auto afterAt = SplitAt(authority, u'@', credentials)) {
    hostAndPort = *afterAt;
    parts.password = SplitAt(credentials, u':', parts.user);
  }
  parts.port = SplitAt(hostAndPort, u':', parts.host);
  return parts;
}

}  // namespace calvane::urltext
