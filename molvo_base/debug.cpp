/*
 * Turns a failed check into one line of UTF-8 text, records it for the tests and then fires the
 * trace event. The UTF-16 overload only converts its texts and joins the narrow one, so both end
 * in the same report.
 */
#include "molvo_base/debug.h"

#include "molvo_base/test_control.h"
#include "platform/text/utf.h"

namespace molvo {

calvane::event<void(BString)> Debug::OnTrace;

void Debug::Trace(const BString& text) { OnTrace.Invoke(text); }

void Debug::Trace(std::string_view utf8) { Trace(__UTF8ToBString(utf8.data(), utf8.size())); }

void Debug::AssertFailure(const char* expression, const char* header, int line) {
  std::string report = "Assertion failed: ";
  // Appending a null pointer to a std::string is undefined, so null becomes empty text.
  report += expression ? expression : "";
  report += " (";
  report += header ? header : "";
  report += ", line " + std::to_string(line) + ")";
  testing::RecordAssertion(report);
  Trace(report);
}

void Debug::AssertFailure(const char16_t* expression, const char16_t* header, int line) {
  const std::string expressionUtf8 = expression ? text::Utf16ToUtf8(expression) : std::string();
  const std::string headerUtf8 = header ? text::Utf16ToUtf8(header) : std::string();
  AssertFailure(expressionUtf8.c_str(), headerUtf8.c_str(), line);
}

}  // namespace molvo
