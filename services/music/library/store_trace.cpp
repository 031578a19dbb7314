/*
 * Formats one message, cuts it to the limit and writes it with prefix and newline.
 */
#include "services/music/library/store_trace.h"

#include <string>

#include "platform/debug/debug_output.h"

namespace Lumvik::Services::Tunedeck::Library {

namespace {
constexpr std::size_t kMaximumMessage = 250;
}

void StoreTraceList(const char16_t* format, std::span<const formatting::Argument> arguments) {
  std::u16string message;
  try {
    message = formatting::FormatList(format, arguments);
  } catch (const std::exception&) {
    // A diagnostic must not throw into the store operation that wrote it.
    message = format;
  }
  // The limit excludes prefix and newline, so a line has at most 257 units.
  if (message.size() > kMaximumMessage) message.resize(kMaximumMessage);
  debugout::Write(u"TDDB: " + message + u"\n");
}

}  // namespace Lumvik::Services::Tunedeck::Library
