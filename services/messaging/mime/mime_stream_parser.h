// The parser of one entity: its headers, then its body through the decoder
// its headers choose (CreateBodyDecoder).
//
// OnHeaders and the body decoder come with the first byte after the blank
// line, so an entity that ends right after its headers reports nothing. The
// parser does not own the handler or the entity. One thread.
#pragma once

#include <memory>

#include "services/messaging/mime/mime_decoder.h"
#include "services/messaging/mime/mime_handler.h"

namespace Lumvik::messaging {

class MimeStreamParser final : public MimeDecoder {
 public:
  MimeStreamParser(IMimeHandler& handler, MimeEntity& entity);
  ~MimeStreamParser() override;

  // Answers kRejected when the current consumer rejected the byte, else kAccepted.
  FeedResult Feed(char c) override;
  void Finish() override;

 private:
  enum class Phase { kHeaders, kHeadersComplete, kBody };

  IMimeHandler& handler_;
  MimeEntity& entity_;
  Phase phase_ = Phase::kHeaders;
  std::unique_ptr<MimeDecoder> consumer_;
};

// The body decoder of an entity whose headers are complete: a type of exactly
// "multipart" splits at "--" and its "boundary" parameter (just "--" without
// one) and reports no OnPartBegin; any other entity is reported to OnPartBegin
// and decoded by its "content-transfer-encoding", compared exactly: "base64",
// "quoted-printable", or else passed through as it stands. A multipart entity
// nested 16 levels deep is not split but passed through as one part, so that
// crafted nesting cannot exhaust the stack.
std::unique_ptr<MimeDecoder> CreateBodyDecoder(IMimeHandler& handler, const MimeEntity& entity);

}  // namespace Lumvik::messaging
