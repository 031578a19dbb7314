// Helpers shared by the string tests: readable failure output and a check of
// the exact message an operation throws.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "foundation/string/bstring.h"
#include "platform/text/utf.h"

namespace Bstrlib {
inline void PrintTo(const BString& string, std::ostream* out) {
  *out << '"' << text::Utf16ToUtf8(string.view()) << '"';
}
}  // namespace Bstrlib

// The message of the exception `action` throws, or "no exception".
inline std::string ThrownMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no exception";
}
