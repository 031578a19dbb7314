// BodyInflater: turns a gzip or zlib encoded body back into its bytes, chunk
// by chunk, straight into a sink.
//
// zlib's automatic header detection takes gzip and zlib streams (window bits
// 15 + 32). Some servers send "deflate" bodies as raw deflate data without the
// zlib header: the first data error of a body is answered once by starting
// over behind a made-up zlib header; a second one fails. Bytes after the end
// of the compressed stream are dropped.
//
// A chunk may inflate to far more than it holds (a thousand times over): with
// a limit, inflating stops once about that many bytes went out (at most one
// output window more) and the rest of the chunk waits, for Continue, in the
// caller's buffer, which must stay as it is until HasInput answers false.
// One body at a time (Reset readies it for the next, keeping zlib's memory),
// one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include <zlib.h>

namespace Lumvik::Services::HTTP {

class BodyInflater {
 public:
  enum class Result {
    Inflated,
    InflatedAfterWorkaround,  // this chunk needed the raw-deflate retry
    Failed,
  };

  // Throws std::runtime_error "Could not initialize zlib stream." when zlib cannot start.
  BodyInflater();
  ~BodyInflater();
  BodyInflater(const BodyInflater&) = delete;
  BodyInflater& operator=(const BodyInflater&) = delete;

  static constexpr std::size_t kNoLimit = SIZE_MAX;

  // Inflates one chunk into `sink`, up to `limit` bytes; later chunks
  // continue the same stream. A chunk is given only once the last one has
  // gone (HasInput false).
  Result Inflate(const std::uint8_t* data, std::size_t size, std::ostream& sink, std::size_t limit = kNoLimit);
  // Goes on with the rest of the last chunk, up to `limit` bytes more.
  Result Continue(std::ostream& sink, std::size_t limit);
  // Forgets the body so far, ready for a new one; false when zlib refused.
  bool Reset();
  // Whether the last chunk has more to give.
  bool HasInput() const { return m_HasInput; }
  // Bytes written to sinks so far.
  std::uint64_t Produced() const { return m_Produced; }

 private:
  enum class Pass { Done, DataError, Failed };
  Pass Run(std::ostream& sink, std::size_t limit);
  bool StartOverAsRawDeflate();

  z_stream m_Stream{};
  std::uint64_t m_Produced = 0;
  bool m_WorkedAround = false;
  bool m_Ended = false;
  bool m_HasInput = false;
};

}  // namespace Lumvik::Services::HTTP
