// The debug-output sink and the two print functions.

#include <algorithm>

#include "foundation/log/debug_output_sink.h"
#include "foundation/log/debug_printf.h"
#include "platform/debug/debug_output.h"

namespace Lumvik::Log {

void DebugOutputSink::Write(std::uint64_t, std::int32_t, BString loggerName, BString message) {
  std::u16string_view text = message.view();
  bool hasLineEnd = !text.empty() && text.back() == u'\n';
  debugout::Write(formatting::Format(hasLineEnd ? u"%s - %s" : u"%s - %s\n", loggerName, message));
}

void DebugPrintList(DebugChannel, const char16_t* format, std::span<const formatting::Argument> arguments) {
  constexpr std::size_t kBufferUnits = 256;
  constexpr std::size_t kTextUnits = kBufferUnits - 3;  // room for "\r\n" and the terminator
  char16_t buffer[kBufferUnits];
  std::size_t length = formatting::FormatInto(buffer, kTextUnits, format ? format : u"", arguments);
  length = std::min(length, kTextUnits);
  buffer[length++] = u'\r';
  buffer[length++] = u'\n';
  // The kernel's debug print and the debug output are one stream here.
  debugout::Write(std::u16string_view(buffer, length));
}

}  // namespace Lumvik::Log
