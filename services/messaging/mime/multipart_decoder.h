// The body of a multipart entity, split at its delimiter ("--" and the
// boundary) into parts, each parsed by a MimeStreamParser of its own.
//
// The delimiter is found anywhere in the stream, not only at line starts,
// also where it overlaps a partial match. The preamble before the first
// delimiter and the epilogue after the closing one ("--" after a delimiter)
// are dropped; after a delimiter, bytes up to the line break are dropped. A
// part keeps the line break that stood before the next delimiter. A part's
// parser and entity live from its first byte until the next part starts or
// Finish, which ends the last part. One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "services/messaging/mime/mime_decoder.h"
#include "services/messaging/mime/mime_handler.h"

namespace Lumvik::messaging {

class MimeStreamParser;

class MultipartDecoder final : public MimeDecoder {
 public:
  MultipartDecoder(IMimeHandler& handler, const MimeEntity& entity, std::string delimiter);
  ~MultipartDecoder() override;

  FeedResult Feed(char c) override;
  void Finish() override;

 private:
  enum class State { kPreamble, kAfterDelimiter, kAfterDelimiterDash, kInPart, kEpilogue, kPartStart };

  // Advances the match by `c`; true when the whole delimiter has been seen.
  // Bytes that can no longer start a delimiter go to `release` (in part
  // content they belong to the part).
  template <class Release>
  bool Match(char c, Release&& release);
  void StartPart(char c);
  void EndPart();

  IMimeHandler& handler_;
  const MimeEntity& entity_;
  State state_ = State::kPreamble;
  std::string delimiter_;
  // fallback_[n]: the longest proper prefix of the delimiter's first n bytes
  // that is also their suffix, where matching resumes after a mismatch.
  std::vector<std::size_t> fallback_;
  std::size_t matched_ = 0;  // the delimiter's first matched_ bytes are held back
  std::unique_ptr<MimeEntity> partEntity_;
  std::unique_ptr<MimeStreamParser> partParser_;
};

}  // namespace Lumvik::messaging
