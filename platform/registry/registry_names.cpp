/*
 * Folds names for comparison and normalizes the backslashes of joined key paths, keeping their
 * spelling.
 */
#include "platform/registry/registry_names.h"

#include "platform/text/case.h"

namespace winreg::detail {

std::u16string Fold(std::u16string_view name) { return text::ToLower(name); }

std::u16string JoinKeyPath(std::u16string_view base, std::u16string_view subkey) {
  std::u16string path(base);
  std::size_t start = 0;
  // Runs one past the end to flush the last component: base R with \A\\B gives R\A\B.
  for (std::size_t i = 0; i <= subkey.size(); ++i) {
    if (i != subkey.size() && subkey[i] != u'\\') continue;
    if (i > start) {
      if (!path.empty()) path += u'\\';
      path.append(subkey.substr(start, i - start));
    }
    start = i + 1;
  }
  return path;
}

}  // namespace winreg::detail
