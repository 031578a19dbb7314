// Reads an Internet message (headers and body, as stored bytes) for the two
// things the mail message shows: its receiver and its body as plain text.
//
// The receiver is the top-level "to" header, decoded from UTF-8; a message
// without one leaves the receiver as it was. The body is the first part whose
// content type is exactly text/plain or text/html (a message without a
// content type has none), decoded by its transfer encoding and its charset's
// code page (an unknown one gives the system's default); an HTML part is
// turned into text. Either output may be null. An extractor serves one Feed;
// it does not own the outputs. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/string/bstring.h"
#include "services/messaging/mime/mime_handler.h"

namespace Lumvik::messaging {

class MimeStreamParser;

class MessageBodyExtractor final : public IMimeHandler {
 public:
  MessageBodyExtractor(BString* receiverOut, BString* bodyOut);
  ~MessageBodyExtractor() override;

  // Parses the whole message; always true. A second Feed parses nothing.
  bool Feed(const char* bytes, std::size_t count);

  void OnHeaders(const MimeEntity& entity) override;
  void OnPartBegin(const MimeEntity& entity) override;
  void OnData(const MimeEntity& entity, const char* bytes, std::size_t count) override;
  void OnPartEnd(const MimeEntity& entity) override;

 private:
  enum class Kind { kNone, kPlain, kHtml };

  std::unique_ptr<MimeEntity> entity_;
  BString* receiverOut_;
  BString* bodyOut_;
  Kind kind_ = Kind::kNone;
  bool found_ = false;
  std::uint32_t codePage_ = 0;
  std::string collected_;
};

}  // namespace Lumvik::messaging
