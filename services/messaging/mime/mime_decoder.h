// A consumer of MIME bytes, one at a time: the header parser, the transfer
// decoders, the multipart splitter and the stream parser of an entity.
//
// Feed answers whether the byte was taken; a rejected byte is dropped and
// changes nothing. Finish ends the input (a decoder reports the end of its
// part). One thread.
#pragma once

#include <cstdint>

namespace Lumvik::messaging {

enum class FeedResult : std::int32_t { kRejected = -1, kAccepted = 0, kHeadersComplete = 1 };

class MimeDecoder {
 public:
  virtual FeedResult Feed(char c) = 0;
  virtual void Finish() = 0;
  virtual ~MimeDecoder() = default;
};

}  // namespace Lumvik::messaging
