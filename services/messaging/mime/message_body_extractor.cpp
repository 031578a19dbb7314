/*
 * Picks the receiver and the first text part out of a message by acting as the stream parser's
 * handler. Feed drives the parser over the bytes; OnPartBegin chooses the part, OnData gathers its
 * bytes and OnPartEnd decodes them into the output. kind_ ties these three together: it differs
 * from kNone only while the chosen part is open.
 */
#include "services/messaging/mime/message_body_extractor.h"

#include "platform/codepage/code_pages.h"
#include "platform/debug/debug_output.h"
#include "platform/text/utf.h"
#include "services/messaging/html/html_to_text_converter.h"
#include "services/messaging/mime/charset.h"
#include "services/messaging/mime/mime_stream_parser.h"

namespace Lumvik::messaging {
namespace {

// The code page of the entity's "charset" parameter, or 0.
std::uint32_t CharsetCodePage(const MimeEntity& entity) {
  const std::string* charset = entity.FindParameter("content-type", "charset");
  if (!charset) return 0;
  debugout::WriteUtf8(*charset + "\n");
  return CharsetToCodePage(__UTF8ToBString(charset->data(), charset->size()));
}

}  // namespace

MessageBodyExtractor::MessageBodyExtractor(BString* receiverOut, BString* bodyOut)
    : entity_(std::make_unique<MimeEntity>()), receiverOut_(receiverOut), bodyOut_(bodyOut) {}

MessageBodyExtractor::~MessageBodyExtractor() = default;

bool MessageBodyExtractor::Feed(const char* bytes, std::size_t count) {
  if (!entity_) return true;
  MimeStreamParser parser(*this, *entity_);
  for (std::size_t i = 0; i < count; ++i) parser.Feed(bytes[i]);
  parser.Finish();
  // A null entity_ marks the single Feed as used, so it is released only after Finish.
  entity_.reset();
  return true;
}

void MessageBodyExtractor::OnHeaders(const MimeEntity& entity) {
  // An entity with a parent is a nested part, whose own "to" header must not replace the message's
  // receiver.
  if (entity.parent || !receiverOut_) return;
  if (const MimeHeader* to = entity.FindHeader("to")) {
    *receiverOut_ = __UTF8ToBString(to->value.data(), to->value.size());
  }
}

void MessageBodyExtractor::OnPartBegin(const MimeEntity& entity) {
  kind_ = Kind::kNone;
  if (found_ || entity.type != "text") return;
  if (entity.subtype == "plain") {
    kind_ = Kind::kPlain;
  } else if (entity.subtype == "html") {
    kind_ = Kind::kHtml;
  } else {
    return;
  }
  // Stays set for good, so in a message with a plain part followed by an HTML one, the HTML part
  // is skipped.
  found_ = true;
  codePage_ = CharsetCodePage(entity);
}

void MessageBodyExtractor::OnData(const MimeEntity&, const char* bytes, std::size_t count) {
  if (kind_ != Kind::kNone && bodyOut_) collected_.append(bytes, count);
}

void MessageBodyExtractor::OnPartEnd(const MimeEntity&) {
  const Kind kind = kind_;
  kind_ = Kind::kNone;
  if (kind == Kind::kNone || !bodyOut_) return;
  const std::uint32_t codePage = codepage::IsValidCodePage(codePage_) ? codePage_ : codepage::kAnsiCodePage;
  std::u16string text;
  // Converted in one go at the end of the part, because a multi-byte character may be split
  // between two OnData calls.
  codepage::MultiByteToWideChar(codePage, collected_, text);
  if (kind == Kind::kPlain) {
    *bodyOut_ = BString(text.data(), static_cast<std::int32_t>(text.size()));
    return;
  }
  const std::string utf8 = text::Utf16ToUtf8(text);
  HtmlToTextConverter(bodyOut_).Feed(utf8.data(), utf8.size());
}

}  // namespace Lumvik::messaging
