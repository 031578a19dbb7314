// The decoders of a body's content transfer encoding: none, base64 and
// quoted-printable. Each hands its output to the handler's OnData one byte
// at a time and reports OnPartEnd at Finish. Malformed input never stops
// them: base64 skips characters outside its alphabet and drops an incomplete
// last group; quoted-printable passes invalid escapes (lower-case hex among
// them) through as written and removes soft line breaks ("=" CR LF, with
// blanks allowed before the break). One thread.
#pragma once

#include <cstdint>
#include <string>

#include "services/messaging/mime/mime_decoder.h"
#include "services/messaging/mime/mime_handler.h"

namespace Lumvik::messaging {

// Passes every byte on unchanged.
class PlainDecoder final : public MimeDecoder {
 public:
  PlainDecoder(IMimeHandler& handler, const MimeEntity& entity) : handler_(handler), entity_(entity) {}

  FeedResult Feed(char c) override;
  void Finish() override { handler_.OnPartEnd(entity_); }

 private:
  IMimeHandler& handler_;
  const MimeEntity& entity_;
};

class Base64Decoder final : public MimeDecoder {
 public:
  Base64Decoder(IMimeHandler& handler, const MimeEntity& entity) : handler_(handler), entity_(entity) {}

  FeedResult Feed(char c) override;
  void Finish() override { handler_.OnPartEnd(entity_); }

 private:
  void EmitGroup();

  IMimeHandler& handler_;
  const MimeEntity& entity_;
  std::uint32_t accumulator_ = 0;
  int count_ = 0;
  int paddingBits_ = 0;
};

class QuotedPrintableDecoder final : public MimeDecoder {
 public:
  QuotedPrintableDecoder(IMimeHandler& handler, const MimeEntity& entity) : handler_(handler), entity_(entity) {}

  FeedResult Feed(char c) override;
  // A pending escape is dropped.
  void Finish() override { handler_.OnPartEnd(entity_); }

 private:
  void FeedEscape(char c);
  void PassEscapeThrough();

  IMimeHandler& handler_;
  const MimeEntity& entity_;
  bool inEscape_ = false;
  std::string escape_;
};

}  // namespace Lumvik::messaging
