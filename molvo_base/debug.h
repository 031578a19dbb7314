// The engine's diagnostics: its trace event and its assertion reporter.
//
// Every trace line of the engine (load failures, script errors, assertion
// reports) fires `Debug::OnTrace` with the text; the shell connects its log
// there. `AssertFailure` reports a broken invariant and returns: the caller
// carries on. Reports are also kept in a log that tests read
// (test_control.h). UI thread only, like the events.
#pragma once

#include <string_view>

#include "foundation/script/event.h"
#include "foundation/string/bstring.h"

namespace molvo {

class Debug {
 public:
  static calvane::event<void(BString)> OnTrace;

  // Fires OnTrace with the text.
  static void Trace(const BString& text);
  static void Trace(std::string_view utf8);

  // Reports "Assertion failed: <expression> (<header>, line <line>)".
  static void AssertFailure(const char* expression, const char* header, int line);
  static void AssertFailure(const char16_t* expression, const char16_t* header, int line);
};

}  // namespace molvo
