/*
 * Searches the body for the delimiter byte by byte and feeds what lies between to the current
 * part's parser. Match holds back bytes that may begin a delimiter and releases them once they
 * cannot, so the input is never buffered elsewhere. A part is ended only when the next one starts
 * or at Finish, not when its delimiter is found.
 */
#include "services/messaging/mime/multipart_decoder.h"

#include "services/messaging/mime/mime_stream_parser.h"

namespace Lumvik::messaging {

MultipartDecoder::MultipartDecoder(IMimeHandler& handler, const MimeEntity& entity, std::string delimiter)
    : handler_(handler), entity_(entity), delimiter_(std::move(delimiter)), fallback_(delimiter_.size() + 1, 0) {
  // Each entry builds on shorter ones: for "--a--b" the entries 1 to 6 are 0, 1, 0, 1, 2, 0.
  for (std::size_t n = 2, k = 0; n <= delimiter_.size(); ++n) {
    while (k > 0 && delimiter_[n - 1] != delimiter_[k]) k = fallback_[k];
    if (delimiter_[n - 1] == delimiter_[k]) ++k;
    fallback_[n] = k;
  }
}

MultipartDecoder::~MultipartDecoder() = default;

template <class Release>
bool MultipartDecoder::Match(char c, Release&& release) {
  // With "--a" and the input "---a", the third dash finds 2 matched: fallback_[2] is 1, so one
  // dash is released and the match goes on with two. Held bytes equal the delimiter's prefix, so
  // they can be released from delimiter_ itself.
  while (matched_ > 0 && delimiter_[matched_] != c) {
    const std::size_t resume = fallback_[matched_];
    release(delimiter_.data(), matched_ - resume);
    matched_ = resume;
  }
  if (delimiter_[matched_] != c) {
    release(&c, 1);
    return false;
  }
  if (++matched_ < delimiter_.size()) return false;
  matched_ = 0;
  return true;
}

FeedResult MultipartDecoder::Feed(char c) {
  switch (state_) {
    case State::kPreamble:
      if (Match(c, [](const char*, std::size_t) {})) state_ = State::kAfterDelimiter;
      return FeedResult::kAccepted;
    case State::kAfterDelimiter:
      if (c == '\n') {
        state_ = State::kPartStart;
      } else if (c == '\r' || c == '-') {
        state_ = State::kAfterDelimiterDash;
      } else {
        return FeedResult::kRejected;
      }
      return FeedResult::kAccepted;
    case State::kAfterDelimiterDash:
      if (c == '\n') {
        state_ = State::kPartStart;
      } else if (c == '-') {
        state_ = State::kEpilogue;
      } else {
        return FeedResult::kRejected;
      }
      return FeedResult::kAccepted;
    case State::kEpilogue: return FeedResult::kRejected;
    case State::kPartStart: StartPart(c); return FeedResult::kAccepted;
    case State::kInPart: {
      const auto toPart = [this](const char* bytes, std::size_t count) {
        // The part's answers are ignored, so a nested multipart rejecting bytes after its closing
        // delimiter does not stop the search for this one's delimiter.
        for (std::size_t i = 0; i < count; ++i) partParser_->Feed(bytes[i]);
      };
      if (Match(c, toPart)) state_ = State::kAfterDelimiter;
      return FeedResult::kAccepted;
    }
  }
  return FeedResult::kRejected;
}

void MultipartDecoder::StartPart(char c) {
  EndPart();
  partEntity_ = std::make_unique<MimeEntity>(&entity_);
  partParser_ = std::make_unique<MimeStreamParser>(handler_, *partEntity_);
  state_ = State::kInPart;
  matched_ = 0;
  partParser_->Feed(c);
}

void MultipartDecoder::Finish() {
  if (partParser_) {
    // Input that ended inside a possible delimiter was part content after all, so the held bytes
    // are given back before the part ends.
    for (std::size_t i = 0; i < matched_; ++i) partParser_->Feed(delimiter_[i]);
  }
  matched_ = 0;
  EndPart();
}

void MultipartDecoder::EndPart() {
  // The parser refers to the entity, so it finishes and goes first.
  if (partParser_) partParser_->Finish();
  partParser_.reset();
  partEntity_.reset();
}

}  // namespace Lumvik::messaging
