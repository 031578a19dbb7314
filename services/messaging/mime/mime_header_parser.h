// The header block of one entity, read a byte at a time into the entity.
//
// Names are lower-cased and never hold spaces; a value starts after the
// colon and its leading spaces and tabs; a folded line joins its value with
// nothing between; a repeated header replaces the earlier one. The blank
// line that ends the block answers kHeadersComplete; an entity that starts
// with its blank line has no headers. "content-type" is split into the
// entity's type and subtype and its parameters. One thread.
#pragma once

#include <string>

#include "services/messaging/mime/mime_decoder.h"
#include "services/messaging/mime/mime_entity.h"

namespace Lumvik::messaging {

class MimeHeaderParser final : public MimeDecoder {
 public:
  explicit MimeHeaderParser(MimeEntity& entity) : entity_(entity) {}

  FeedResult Feed(char c) override;
  void Finish() override {}

 private:
  enum class State { kStart, kName, kAfterColon, kValue, kAfterCr, kAfterLineEnd };

  FeedResult FeedAfterLineEnd(char c);
  void StartName(char c);
  void StoreHeader();
  void CompleteHeaders();

  MimeEntity& entity_;
  State state_ = State::kStart;
  std::string name_;
  std::string value_;
};

// A "content-type" header from its name and raw value: the value before the
// first ";" and the "key=value" parameters after it, spaces trimmed from
// each, and quotes stripped from the ends of parameter values.
MimeHeader ParseContentType(const std::string& name, const std::string& rawValue);

}  // namespace Lumvik::messaging
