/*
 * Passes each byte of an entity to a single current consumer, first a header parser and then the
 * body decoder picked from the headers it filled in. Multipart bodies get a MultipartDecoder,
 * which creates a stream parser for each part, so nesting is recursion through these two classes.
 */
#include "services/messaging/mime/mime_stream_parser.h"

#include "services/messaging/mime/mime_header_parser.h"
#include "services/messaging/mime/multipart_decoder.h"
#include "services/messaging/mime/transfer_decoders.h"

namespace Lumvik::messaging {
namespace {

// Each nested multipart level adds one parser to every byte's path and to
// the stack; deeper ones are not split.
constexpr int kMaxMultipartDepth = 16;

int DepthOf(const MimeEntity& entity) {
  int depth = 0;
  // An entity without a parent has depth 0, so multiparts at depths 0 to 15 are split.
  for (const MimeEntity* parent = entity.parent; parent; parent = parent->parent) ++depth;
  return depth;
}

}  // namespace

std::unique_ptr<MimeDecoder> CreateBodyDecoder(IMimeHandler& handler, const MimeEntity& entity) {
  if (entity.type == "multipart" && DepthOf(entity) < kMaxMultipartDepth) {
    const std::string* boundary = entity.FindParameter("content-type", "boundary");
    return std::make_unique<MultipartDecoder>(handler, entity, "--" + (boundary ? *boundary : std::string()));
  }
  // Comes before any OnData of the part; the decoder returned below sends the matching OnPartEnd
  // from its Finish.
  handler.OnPartBegin(entity);
  const MimeHeader* encoding = entity.FindHeader("content-transfer-encoding");
  if (encoding && encoding->value == "base64") return std::make_unique<Base64Decoder>(handler, entity);
  if (encoding && encoding->value == "quoted-printable") {
    return std::make_unique<QuotedPrintableDecoder>(handler, entity);
  }
  return std::make_unique<PlainDecoder>(handler, entity);
}

MimeStreamParser::MimeStreamParser(IMimeHandler& handler, MimeEntity& entity)
    : handler_(handler), entity_(entity), consumer_(std::make_unique<MimeHeaderParser>(entity)) {}

MimeStreamParser::~MimeStreamParser() = default;

FeedResult MimeStreamParser::Feed(char c) {
  // The phase changes before the handler is called and consumer_ is empty meanwhile, so if
  // OnHeaders throws, later bytes are rejected. The byte that triggered the switch then goes to
  // the new decoder as the first body byte.
  if (phase_ == Phase::kHeadersComplete) {
    consumer_.reset();
    phase_ = Phase::kBody;
    handler_.OnHeaders(entity_);
    consumer_ = CreateBodyDecoder(handler_, entity_);
  }
  if (!consumer_) return FeedResult::kRejected;  // after Finish
  const FeedResult result = consumer_->Feed(c);
  if (result == FeedResult::kHeadersComplete) phase_ = Phase::kHeadersComplete;
  return result == FeedResult::kRejected ? FeedResult::kRejected : FeedResult::kAccepted;
}

void MimeStreamParser::Finish() {
  // Right after the blank line the consumer is still the header parser, whose Finish does nothing.
  if (consumer_) consumer_->Finish();
  consumer_.reset();
}

}  // namespace Lumvik::messaging
