// CHalvekHTTPClient: the network bootstrap's own HTTP client over WinInet,
// kept apart from the shell's general client (its numbering and rules differ).
//
// One request per host and port runs at a time (hosts compared without regard
// to case, the location's own port for https too); the others wait as
// prewaiting (0) and start in submission order as the running one leaves.
// Each running request gets a data connection from the client's own
// ConnectionManager. A request sends its extra header lines as given and a
// POST body as UTF-8; its Content-Length is the body's byte count. It sets the
// receive timeout it was given (-1: none). Redirects (http and https only, at
// most 10) are followed by WinInet and reported as status 11 with the new
// location; the request carries on there. Bodies whose Content-Encoding is
// "zlib" or "gzip" are inflated into the sink, "deflate" ones pass as
// received; a body that cannot be inflated fails the request. A request that
// cannot reach its server is tried again on the connection manager's alternate
// path under the same id, with a 4000 ms receive timeout. Certificates are
// never overridden: a TLS failure is an error (8). The client logs nothing.
//
// Threads: everything on the UI thread, callbacks included, and never from
// inside SubmitRequest or CancelRequest; WinInet's thread only copies its
// notifications and posts them to the main Dispatcher (they go to the newest
// client alive: the process has one, Instance()). Callbacks may submit and
// cancel requests.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "foundation/script/intrusive.h"
#include "platform/wininet/wininet.h"
#include "services/http/connection_manager.h"
#include "services/http/http_client.h"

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

class CHalvekHTTPClient final : public IntrusiveCounted {
 public:
  static constexpr std::size_t kReadSize = 10000;
  static constexpr std::int32_t kNoReceiveTimeout = -1;
  static constexpr std::int32_t kAlternatePathReceiveTimeoutMs = 4000;

  // `location` is the new location for a redirect (11), else empty.
  using StatusCallback = std::function<void(RequestID, HalvekHTTPStatus, const BString& location)>;

  // The process-wide client, made on first use and kept until exit.
  static boost::intrusive_ptr<CHalvekHTTPClient> Instance();

  CHalvekHTTPClient();
  // Drops the requests still listed, without callbacks.
  ~CHalvekHTTPClient() override;
  CHalvekHTTPClient(const CHalvekHTTPClient&) = delete;
  CHalvekHTTPClient& operator=(const CHalvekHTTPClient&) = delete;

  // Callbacks may be empty; without a sink only the headers are asked for.
  RequestID SubmitRequest(std::int32_t receiveTimeoutMs, const RequestInfo& request, StatusCallback onStatus,
                          HeadersCallback onHeaders, Sink sink);
  // A request that has not ended leaves without a callback.
  void CancelRequest(RequestID id);

  // A WinInet notification, brought to the UI thread.
  void OnInternetStatus(wininet::HINTERNET handle, wininet::DWORD status, const std::vector<std::uint8_t>& info);

 private:
  struct Request;
  using RequestPtr = std::shared_ptr<Request>;

  RequestPtr Find(RequestID id) const;
  RequestPtr FindByHandle(wininet::HINTERNET handle) const;
  std::size_t RunningFor(const Request& request) const;
  void Connect(Request& request);
  void SetStatus(Request& request, HalvekHTTPStatus status, const BString& location = {});

  void OnConnectionStatus(RequestID id, ConnectionStatus status);
  void OpenSession(const RequestPtr& request);
  void OpenAndSend(const RequestPtr& request);
  void OnRequestComplete(const RequestPtr& request, wininet::DWORD error);
  void RetryOnAlternatePath(const RequestPtr& request);
  void StartBody(const RequestPtr& request);
  void ReadBody(const RequestPtr& request);
  // Takes the bytes the last read gave; true when that ended the request.
  bool ProcessBlock(const RequestPtr& request);

  void Fail(const RequestPtr& request);
  void EndCompleted(const RequestPtr& request);
  // Takes the request out of the list; `startNext` lets the next prewaiting
  // request for its host and port run.
  void Remove(Request& request, bool startNext = true);

  RequestID m_NextId = 1;
  std::list<RequestPtr> m_Requests;
  ConnectionManager m_Connections;
  const std::int32_t m_PostingId;
};

inline void intrusive_ptr_add_ref(CHalvekHTTPClient* client) noexcept { IntrusiveAddRef(client); }
inline void intrusive_ptr_release(CHalvekHTTPClient* client) noexcept { IntrusiveRelease(client); }

}  // namespace Lumvik::Services::HTTP
