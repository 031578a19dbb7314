// BodyInflater: turns a gzip or zlib encoded body back into its bytes, chunk
// by chunk, straight into a sink.
//
// zlib's automatic header detection takes gzip and zlib streams (window bits
// 15 + 32). Some servers send "deflate" bodies as raw deflate data without the
// zlib header: the first data error of a body is answered once by starting
// over behind a made-up zlib header; a second one fails. Bytes after the end
// of the compressed stream are dropped. One body, one thread.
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

  // Inflates one chunk into `sink`; later chunks continue the same stream.
  Result Inflate(const std::uint8_t* data, std::size_t size, std::ostream& sink);

 private:
  enum class Pass { Done, DataError, Failed };
  Pass Run(const std::uint8_t* data, std::size_t size, std::ostream& sink);
  bool StartOverAsRawDeflate();

  z_stream m_Stream{};
  bool m_WorkedAround = false;
  bool m_Ended = false;
};

}  // namespace Lumvik::Services::HTTP
