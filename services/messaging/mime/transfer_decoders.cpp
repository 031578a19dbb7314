#include "services/messaging/mime/transfer_decoders.h"

namespace Lumvik::messaging {
namespace {

// The value of a base64 character, or -1.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The value of an upper-case hexadecimal digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsWhiteSpaceOrBreak(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

FeedResult PlainDecoder::Feed(char c) {
  handler_.OnData(entity_, &c, 1);
  return FeedResult::kAccepted;
}

FeedResult Base64Decoder::Feed(char c) {
  if (c == '=') {
    accumulator_ <<= 6;
    paddingBits_ += 6;
  } else if (const int value = Base64Value(c); value >= 0) {
    accumulator_ = (accumulator_ << 6) | static_cast<std::uint32_t>(value);
  } else {
    return FeedResult::kAccepted;
  }
  if (++count_ == 4) EmitGroup();
  return FeedResult::kAccepted;
}

void Base64Decoder::EmitGroup() {
  // Byte k of the group (0 = bits 23-16) stands when the padding leaves it
  // whole: one "=" keeps two bytes, two keep one, more keep none.
  for (int shift = 0; shift <= 16 - paddingBits_; shift += 8) {
    const char byte = static_cast<char>((accumulator_ >> (16 - shift)) & 0xFF);
    handler_.OnData(entity_, &byte, 1);
  }
  accumulator_ = 0;
  count_ = 0;
  paddingBits_ = 0;
}

FeedResult QuotedPrintableDecoder::Feed(char c) {
  if (!inEscape_) {
    if (c == '=') {
      escape_.assign(1, c);
      inEscape_ = true;
    } else {
      handler_.OnData(entity_, &c, 1);
    }
    return FeedResult::kAccepted;
  }
  if (c == '=') {
    // A new escape starts: the pending one was not valid.
    PassEscapeThrough();
    return Feed(c);
  }
  FeedEscape(c);
  return FeedResult::kAccepted;
}

void QuotedPrintableDecoder::FeedEscape(char c) {
  escape_.push_back(c);
  if (escape_.size() == 3 && HexValue(escape_[1]) >= 0 && HexValue(escape_[2]) >= 0) {
    const char byte = static_cast<char>(HexValue(escape_[1]) * 16 + HexValue(escape_[2]));
    handler_.OnData(entity_, &byte, 1);
    inEscape_ = false;
  } else if (escape_.size() < 3) {
    // waits for the second digit
  } else if (escape_.ends_with("\r\n")) {
    inEscape_ = false;  // a soft line break
  } else if (!IsWhiteSpaceOrBreak(c)) {
    PassEscapeThrough();
  }
}

void QuotedPrintableDecoder::PassEscapeThrough() {
  handler_.OnData(entity_, escape_.data(), escape_.size());
  escape_.clear();
  inEscape_ = false;
}

}  // namespace Lumvik::messaging
