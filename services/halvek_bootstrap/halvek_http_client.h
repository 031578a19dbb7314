// CHalvekHTTPClient: the network bootstrap's own HTTP client, kept apart from
// the shell's general client (its numbering and rules differ) and running on
// its own WinInet request engine (queueing per host and port, the connection,
// the alternate path and the body are the engine's).
//
// What is its own: its status numbers (cancelled is 10; 11 reports a redirect
// with the new location, and the request carries on there); the receive
// timeout each request is given (-1: none), and 4000 ms on the alternate path;
// a request sends its extra header lines as given and a POST body as UTF-8,
// whose byte count is its Content-Length; bodies whose Content-Encoding is
// "zlib" or "gzip" are inflated in 10000-byte reads, "deflate" ones pass as
// received; an https request connects on port 443 whatever port its location
// names (queueing still goes by the location's host and port); a closing
// connection is left to WinInet's own completion. The
// client logs nothing. Redirects (http and https only, at most 10) are
// followed by WinInet; certificates are never overridden (a TLS failure is an
// error, 8).
//
// Threads: the UI thread, callbacks included (see WinInetRequestEngine). The
// process has one client, Instance().
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "foundation/script/intrusive.h"
#include "services/http/wininet_request_engine.h"

namespace Lumvik::Services::HTTP {

enum HalvekHTTPStatus : std::int32_t {
  HalvekHTTPStatus_Prewaiting = 0,  // queued behind another request to the same host and port
  HalvekHTTPStatus_WaitingForConnection = 1,
  HalvekHTTPStatus_Connecting = 3,
  HalvekHTTPStatus_Connected = 4,
  HalvekHTTPStatus_Sending = 5,
  HalvekHTTPStatus_Receiving = 6,
  HalvekHTTPStatus_Completed = 7,
  HalvekHTTPStatus_Error = 8,
  HalvekHTTPStatus_Cancelled = 10,
  HalvekHTTPStatus_Redirect = 11,  // reported with the new location; the request goes on
};

class CHalvekHTTPClient final : public IntrusiveCounted, private WinInetRequestEngine::Policy {
 public:
  static constexpr std::size_t kReadSize = 10000;
  static constexpr std::int32_t kNoReceiveTimeout = WinInetRequestEngine::kNoReceiveTimeout;
  static constexpr std::int32_t kAlternatePathReceiveTimeoutMs = 4000;

  // `location` is the new location for a redirect (11), else empty.
  using StatusCallback = std::function<void(RequestID, HalvekHTTPStatus, const BString& location)>;

  // The process-wide client, made on first use and kept until exit.
  static boost::intrusive_ptr<CHalvekHTTPClient> Instance();

  CHalvekHTTPClient();
  // Drops the requests still listed, without callbacks.
  ~CHalvekHTTPClient() override = default;
  CHalvekHTTPClient(const CHalvekHTTPClient&) = delete;
  CHalvekHTTPClient& operator=(const CHalvekHTTPClient&) = delete;

  // Callbacks may be empty; without a sink only the headers are asked for.
  RequestID SubmitRequest(std::int32_t receiveTimeoutMs, const RequestInfo& request, StatusCallback onStatus,
                          HeadersCallback onHeaders, Sink sink);
  // A request that has not ended leaves without a callback.
  void CancelRequest(RequestID id);

 private:
  void AddHeaders(wininet::HINTERNET request, const RequestInfo& info, const BString& locationText) override;
  std::string BodyBytes(const RequestInfo& info) const override;
  bool Inflates(const BString& contentEncoding) const override;
  void KeepFromHeaders(const BString&, const ResponseHeaders&) override {}

  WinInetRequestEngine m_Engine;
};

inline void intrusive_ptr_add_ref(CHalvekHTTPClient* client) noexcept { IntrusiveAddRef(client); }
inline void intrusive_ptr_release(CHalvekHTTPClient* client) noexcept { IntrusiveRelease(client); }

}  // namespace Lumvik::Services::HTTP
