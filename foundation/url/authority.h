// The authority of a location, split the one way the shell reads it: WebURL
// takes its user, password, host and port from here.
//
// The authority is the text after "://" up to the first path separator or
// query ("/", "\" or "?"). Its first "@" ends the credentials, whose first ":"
// ends the user; the host's first ":" starts the port. Nothing is decoded.
// Pure functions over views into the caller's text; any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace calvane::urltext {

inline constexpr std::u16string_view kAuthorityEnds = u"\\/?";

struct AuthorityParts {
  std::u16string_view user;
  std::optional<std::u16string_view> password;  // none without a ":" in the credentials
  std::u16string_view host;
  std::optional<std::u16string_view> port;  // the text after the host's ":", unchecked
};

// The length of the authority at the start of `afterScheme`.
inline std::size_t AuthorityLength(std::u16string_view afterScheme) {
  return std::min(afterScheme.size(), afterScheme.find_first_of(kAuthorityEnds));
}

AuthorityParts SplitAuthority(std::u16string_view authority);

}  // namespace calvane::urltext
