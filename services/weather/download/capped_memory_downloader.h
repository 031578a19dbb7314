// CappedMemoryDownloader: the forecast download's HTTP GET, whose body is
// collected in memory up to a cap. (HTTP::MemoryDownloader, the general one,
// runs on a WebRequest into a MemoryOutputStream.)
//
// BeginDownload submits the request to the client; the client reports every
// status change, ending with one final status, to the callback given. A body
// that would pass the cap fails its request (final status Error), so an
// endless or oversized answer never fills memory. The headers and the body
// bytes are read once the request has completed.
//
// Counted (held by boost::intrusive_ptr); the request's callbacks keep the
// downloader alive until the request ends. UI thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "foundation/script/intrusive.h"
#include "foundation/url/web_url.h"
#include "services/http/http_client.h"

namespace Lumvik::Services::Weather {

class CappedMemoryDownloader : public IntrusiveCounted {
 public:
  CappedMemoryDownloader(HTTP::HTTPClientPtr client, calvane::WebURL location, std::size_t maxBodyBytes);
  CappedMemoryDownloader(const CappedMemoryDownloader&) = delete;
  CappedMemoryDownloader& operator=(const CappedMemoryDownloader&) = delete;
  ~CappedMemoryDownloader() override;

  HTTP::RequestID BeginDownload(HTTP::StatusCallback onStatus);

  const HTTP::ResponseHeaders& GetHeaders() const { return m_headers; }
  // The body received so far; the caller may append to it (a terminator).
  std::string& GetBody();

 private:
  friend void intrusive_ptr_add_ref(CappedMemoryDownloader* downloader) noexcept { IntrusiveAddRef(downloader); }
  friend void intrusive_ptr_release(CappedMemoryDownloader* downloader) noexcept { IntrusiveRelease(downloader); }

  class CappedStream;

  HTTP::HTTPClientPtr m_client;
  calvane::WebURL m_location;
  std::shared_ptr<CappedStream> m_body;
  HTTP::ResponseHeaders m_headers;
};

}  // namespace Lumvik::Services::Weather
