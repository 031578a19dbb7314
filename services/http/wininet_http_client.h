// WinInetHTTPClient: the shell's HTTP client, over the WinInet request engine.
//
// What is its own: every request gets a 60-second receive timeout (kept on the
// alternate path); it sends its body as the text's UTF-16 bytes and, as
// headers, a conditional date (the caller's, or the location's remembered
// Last-Modified date when it asks for only-if-modified), a range when resuming
// and "Accept-Encoding: gzip,deflate"; it inflates gzip and deflate bodies in
// 576-byte reads; it remembers each location's Last-Modified date (the newest
// 10000); a closing connection ends a request that is not yet receiving; and
// it traces its requests to the logger it is given (locations masked).
// Queueing, cancelling, the alternate path and the body are the engine's.
//
// Threads: the UI thread, callbacks included (see WinInetRequestEngine). The
// process has one client, Instance().
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "services/http/http_client.h"
#include "services/http/wininet_request_engine.h"

namespace Lumvik::Services::HTTP {

class WinInetHTTPClient final : public IHTTPClient, private WinInetRequestEngine::Policy {
 public:
  static constexpr std::size_t kReadSize = 576;
  static constexpr std::int32_t kReceiveTimeoutMs = 60000;
  static constexpr std::size_t kLastModifiedRecords = 10000;

  // The process-wide client, made on first use (the connection manager may
  // wait up to ten seconds for the platform) and kept until exit.
  static boost::intrusive_ptr<WinInetHTTPClient> Instance();

  WinInetHTTPClient();
  // Cancels the requests still listed.
  ~WinInetHTTPClient() override = default;
  WinInetHTTPClient(const WinInetHTTPClient&) = delete;
  WinInetHTTPClient& operator=(const WinInetHTTPClient&) = delete;

  RequestID SubmitRequest(const RequestInfo& request, StatusCallback onStatus, HeadersCallback onHeaders,
                          Sink sink) override;
  void SetRequestValue(RequestID id, std::int32_t value) override;
  void CancelRequest(RequestID id) override;
  void CancelAllRequests() override;
  void SetLogger(boost::intrusive_ptr<Log::IScopedLog> logger) override;

 private:
  void AddHeaders(wininet::HINTERNET request, const RequestInfo& info, const BString& locationText) override;
  std::string BodyBytes(const RequestInfo& info) const override;
  bool Inflates(const BString& contentEncoding) const override;
  void KeepFromHeaders(const BString& locationText, const ResponseHeaders& headers) override;

  std::list<std::pair<BString, BString>> m_LastModified;  // {location, date}, newest first
  WinInetRequestEngine m_Engine;
};

}  // namespace Lumvik::Services::HTTP
