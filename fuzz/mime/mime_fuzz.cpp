// Extracts the receiver and body of arbitrary bytes taken as a stored
// Internet message: headers, multipart splitting, transfer decoders,
// charsets and the HTML conversion of an HTML part.

#include <cstddef>
#include <cstdint>

#include "platform/debug/debug_output.h"
#include "services/messaging/mime/message_body_extractor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static debugout::DebugOutputCapture charsetNames;  // keeps stderr quiet
  charsetNames.Clear();
  BString receiver;
  BString body;
  Lumvik::messaging::MessageBodyExtractor extractor(&receiver, &body);
  extractor.Feed(reinterpret_cast<const char*>(data), size);
  return 0;
}
