/*
 * Fetches one location into memory with a GET request, writing through an output stream over a
 * string that stops growing at a cap. The client learns of the cap only through the stream, which
 * fails once a write is cut short. The response headers arrive by callback, and GetBody returns
 * the very string the stream writes to, so it should be read once the request has completed.
 */
#include "services/weather/download/capped_memory_downloader.h"

#include <algorithm>
#include <ios>
#include <ostream>
#include <streambuf>

namespace Lumvik::Services::Weather {

using namespace HTTP;

// An output stream into a string that refuses every byte past the cap.
class CappedMemoryDownloader::CappedStream : public std::ostream {
 public:
  // The base is built before m_buffer exists, so it starts without a buffer; rdbuf then attaches
  // the buffer and clears the error state this caused.
  explicit CappedStream(std::size_t cap) : std::ostream(nullptr), m_buffer(cap) { rdbuf(&m_buffer); }
  std::string& Bytes() { return m_buffer.bytes; }

 private:
  struct Buffer : std::streambuf {
    explicit Buffer(std::size_t cap) : cap(cap) {}
    // No put area is ever set, so each single character written lands here. An end-of-file
    // argument carries no character and is answered with success.
    int_type overflow(int_type c) override {
      if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
      if (bytes.size() >= cap) return traits_type::eof();
      bytes.push_back(traits_type::to_char_type(c));
      return c;
    }
    // Takes what fits and returns that count; a count below the one asked for makes the stream's
    // write fail. With a cap of 10 and 8 bytes held, a write of 5 stores 2 and returns 2.
    std::streamsize xsputn(const char* data, std::streamsize count) override {
      const std::size_t room = cap - bytes.size();
      const std::size_t taken = std::min(room, static_cast<std::size_t>(count));
      bytes.append(data, taken);
      return static_cast<std::streamsize>(taken);
    }
    // Only a seek back to the start is possible: a retried body starts again.
    pos_type seekpos(pos_type position, std::ios_base::openmode) override {
      if (position != pos_type(0)) return pos_type(off_type(-1));
      // Without this a retried body would be appended to the partial one.
      bytes.clear();
      return position;
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) override {
      // This is the query behind tellp: it reports the bytes held and moves nothing.
      if (direction == std::ios_base::cur && offset == 0) return pos_type(static_cast<off_type>(bytes.size()));
      if (direction == std::ios_base::beg) return seekpos(pos_type(offset), mode);
      return pos_type(off_type(-1));
    }
    std::size_t cap;
    std::string bytes;
  };

  Buffer m_buffer;
};

CappedMemoryDownloader::CappedMemoryDownloader(HTTPClientPtr client, calvane::WebURL location, std::size_t maxBodyBytes)
    : m_client(std::move(client)),
      m_location(std::move(location)),
      m_body(std::make_shared<CappedStream>(maxBodyBytes)) {}

CappedMemoryDownloader::~CappedMemoryDownloader() = default;

RequestID CappedMemoryDownloader::BeginDownload(StatusCallback onStatus) {
  RequestInfo request;
  request.verb = Verb_Get;
  request.location = m_location;
  // The header callback holds this reference, so the object outlives its caller's pointer for as
  // long as the client keeps the callback. The object must therefore live on the heap, owned by
  // intrusive pointers.
  boost::intrusive_ptr<CappedMemoryDownloader> self(this);
  return m_client->SubmitRequest(
      request, std::move(onStatus), [self](RequestID, const ResponseHeaders& headers) { self->m_headers = headers; },
      m_body);
}

std::string& CappedMemoryDownloader::GetBody() { return m_body->Bytes(); }

}  // namespace Lumvik::Services::Weather
