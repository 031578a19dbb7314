/*
 * Feeds compressed chunks through one zlib stream and writes the output to a sink window by
 * window. Inflate and Continue share Run, which stops at the end of the stream, when the input
 * runs out, or at the limit; the unread rest stays in m_Stream, pointing into the caller's buffer.
 */
#include "services/http/body_inflater.h"

#include <stdexcept>

namespace Lumvik::Services::HTTP {
namespace {

constexpr int kAutoDetectWindowBits = 15 + 32;
constexpr std::size_t kOutputWindow = 10000;

}  // namespace

BodyInflater::BodyInflater() {
  if (inflateInit2(&m_Stream, kAutoDetectWindowBits) != Z_OK)
    throw std::runtime_error("Could not initialize zlib stream.");
}

BodyInflater::~BodyInflater() { inflateEnd(&m_Stream); }

bool BodyInflater::Reset() {
  m_Produced = 0;
  m_WorkedAround = m_Ended = m_HasInput = false;
  return inflateReset2(&m_Stream, kAutoDetectWindowBits) == Z_OK;
}

BodyInflater::Result BodyInflater::Inflate(const std::uint8_t* data, std::size_t size, std::ostream& sink,
                                           std::size_t limit) {
  // The cast is needed because zlib declares next_in without const; inflate does not write to its
  // input.
  m_Stream.next_in = const_cast<Bytef*>(data);
  m_Stream.avail_in = static_cast<uInt>(size);
  const Pass pass = Run(sink, limit);
  if (pass == Pass::Done) return Result::Inflated;
  if (pass == Pass::Failed || m_WorkedAround || !StartOverAsRawDeflate()) return Result::Failed;
  // The failed pass has moved next_in, so the chunk is given again from its first byte. Continue
  // has no such retry: a data error there is a failure.
  m_Stream.next_in = const_cast<Bytef*>(data);
  m_Stream.avail_in = static_cast<uInt>(size);
  return Run(sink, limit) == Pass::Done ? Result::InflatedAfterWorkaround : Result::Failed;
}

BodyInflater::Result BodyInflater::Continue(std::ostream& sink, std::size_t limit) {
  return Run(sink, limit) == Pass::Done ? Result::Inflated : Result::Failed;
}

BodyInflater::Pass BodyInflater::Run(std::ostream& sink, std::size_t limit) {
  m_HasInput = false;
  if (m_Ended) return Pass::Done;
  std::size_t written = 0;
  Bytef window[kOutputWindow];
  for (;;) {
    m_Stream.next_out = window;
    m_Stream.avail_out = sizeof window;
    const int result = inflate(&m_Stream, Z_SYNC_FLUSH);
    if (result == Z_DATA_ERROR) return Pass::DataError;
    if (result == Z_BUF_ERROR && m_Stream.avail_in == 0) return Pass::Done;  // all taken, nothing more to give
    if (result != Z_OK && result != Z_STREAM_END) return Pass::Failed;
    const std::size_t out = sizeof window - m_Stream.avail_out;
    sink.write(reinterpret_cast<const char*>(window), static_cast<std::streamsize>(out));
    written += out;
    m_Produced += out;
    if (result == Z_STREAM_END) {
      m_Ended = true;
      return Pass::Done;
    }
    // A full window may mean that zlib still holds output, so the loop goes on even without input.
    // If exactly 10000 bytes were due, the next inflate answers Z_BUF_ERROR and the pass ends
    // above.
    if (m_Stream.avail_in == 0 && m_Stream.avail_out != 0) return Pass::Done;
    // Checked after a whole window is written: a limit of 25000 stops at 30000 when the windows
    // are full, and a limit of 0 still lets one window through.
    if (written >= limit) {
      m_HasInput = true;  // input left, or output zlib still keeps
      return Pass::Done;
    }
  }
}

// Resets the stream and feeds it a zlib header (deflate, 32 KB window, no
// dictionary), so the raw deflate data that follows is read as its body.
bool BodyInflater::StartOverAsRawDeflate() {
  m_WorkedAround = true;
  if (inflateReset(&m_Stream) != Z_OK) return false;
  // The two bytes form a valid header because 0x7801, 30721, is a multiple of 31. Raw data carries
  // no closing checksum, so such a body normally ends by running out of input rather than with
  // Z_STREAM_END.
  Bytef header[] = {0x78, 0x01};
  // zlib refuses a null output pointer, though the header itself yields no output.
  Bytef unused[1];
  m_Stream.next_in = header;
  m_Stream.avail_in = sizeof header;
  m_Stream.next_out = unused;
  m_Stream.avail_out = sizeof unused;
  return inflate(&m_Stream, Z_NO_FLUSH) == Z_OK && m_Stream.avail_in == 0;
}

}  // namespace Lumvik::Services::HTTP
