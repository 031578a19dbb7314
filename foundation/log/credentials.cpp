#include "foundation/log/credentials.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace Lumvik::Log {

namespace {

constexpr std::u16string_view kMask = u"***";
constexpr std::u16string_view kLineEnds = u"\r\n";
constexpr std::size_t kSeparatorLength = 3;  // ":" and two slashes

bool IsSlash(char16_t unit) { return unit == u'/' || unit == u'\\'; }

// The position of the next scheme separator (":" and two slashes of either
// form) at or after `from`, or npos.
std::size_t FindSeparator(std::u16string_view text, std::size_t from) {
  for (std::size_t colon = text.find(u':', from); colon != std::u16string_view::npos;
       colon = text.find(u':', colon + 1)) {
    if (colon + 2 < text.size() && IsSlash(text[colon + 1]) && IsSlash(text[colon + 2])) return colon;
  }
  return std::u16string_view::npos;
}

// Where the credentials of a text that is one location start: after the
// separator when the text opens with a scheme name and one, else at 0.
std::size_t CredentialsStart(std::u16string_view location) {
  const auto isSchemeUnit = [](char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
           unit == u'+' || unit == u'-' || unit == u'.';
  };
  const std::size_t schemeEnd =
      static_cast<std::size_t>(std::find_if_not(location.begin(), location.end(), isSchemeUnit) - location.begin());
  return schemeEnd > 0 && FindSeparator(location, schemeEnd) == schemeEnd ? schemeEnd + kSeparatorLength : 0;
}

// Builds the masked copy of a text, one location after the other.
class Masker {
 public:
  explicit Masker(std::u16string_view text) : m_text(text) {}

  // Masks the location that starts at `start` and ends before `end`.
  void MaskLocation(std::size_t start, std::size_t end) {
    const std::size_t at = m_text.substr(start, end - start).rfind(u'@');
    if (at == std::u16string_view::npos || at == 0) return;
    m_masked.append(m_text.substr(m_copied, start - m_copied)).append(kMask);
    m_copied = start + at;
  }

  BString Result(const BString& text) {
    if (m_copied == 0) return text;
    m_masked.append(m_text.substr(m_copied));
    return BString(m_masked.data(), static_cast<std::int32_t>(m_masked.size()));
  }

 private:
  std::u16string_view m_text;
  std::u16string m_masked;
  std::size_t m_copied = 0;
};

}  // namespace

BString MaskCredentials(const BString& text) {
  const std::u16string_view view = text.view();
  Masker masker(view);
  for (std::size_t separator = FindSeparator(view, 0); separator != std::u16string_view::npos;) {
    const std::size_t start = separator + kSeparatorLength;
    separator = FindSeparator(view, start);
    masker.MaskLocation(start, std::min({view.size(), separator, view.find_first_of(kLineEnds, start)}));
  }
  return masker.Result(text);
}

BString MaskLocationCredentials(const BString& location) {
  const std::u16string_view view = location.view();
  Masker masker(view);
  masker.MaskLocation(CredentialsStart(view), view.size());
  return masker.Result(location);
}

}  // namespace Lumvik::Log
