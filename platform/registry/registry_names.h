// Key paths and names of the registry: normal form and case folding.
//
// A key path is kept in two forms: as spelled ("HKEY_CURRENT_USER\Software\Qor")
// and folded for comparison. Folding is the system's caseless rule
// (platform/text/case.h: each unit on its own), so both forms have the same
// length and the same backslashes.
// Pure functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace winreg::detail {

std::u16string Fold(std::u16string_view name);

// `base` and the components of `subkey` joined by single backslashes; empty
// components (leading, trailing or doubled backslashes) are dropped.
std::u16string JoinKeyPath(std::u16string_view base, std::u16string_view subkey);

}  // namespace winreg::detail
