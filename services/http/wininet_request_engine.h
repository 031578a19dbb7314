// WinInetRequestEngine: the request machinery both WinInet clients run on.
//
// At most one request per host and port runs at a time (hosts compared
// without regard to case); the others wait as prewaiting and start, in
// submission order, as the running one leaves (a waiting request that is
// cancelled frees no slot). Each running request gets its own data connection
// from the engine's ConnectionManager and a WinInet session through the proxy
// that connection names; its body is read in blocks of the client's size and
// streamed into its sink, inflated when the client asks for it, in slices of
// about 256 KB written per turn of the UI thread: the next slice is posted to
// the main Dispatcher, behind the work already waiting there, in short runs
// that leave the UI loop room for frames and timers (turn_pacer.h). A request that
// cannot reach its server while the connection manager offers an alternate
// path is sent again on it once, under the same RequestID. A sink that fails a write
// fails its request; a request cancelled from inside its sink's write leaves
// without a further callback. The outcome of a request that ends (completed or
// failed) is reported to the connection manager; a lost connection fails its
// request without reporting.
//
// The client supplies what is its own through a Policy: the header lines, the
// body bytes, which encodings it inflates, what it keeps of a response's
// headers, and its Settings (read size, the alternate path's receive timeout,
// whether WinInet's redirects are reported, whether a closing connection ends
// a request that is not yet receiving, whether a server's request for a client
// certificate is answered by sending again without one, and whether https
// always connects on 443).
//
// Threads: everything runs on the UI thread, callbacks included, and never
// from inside Submit or Cancel. WinInet's status callback only copies the
// notification and posts it to the main Dispatcher, for every engine alive
// (each acts only on its own handles). Callbacks may submit and cancel
// requests; a request cannot be cancelled from its own final callback.
// Ownership: the engine owns its requests and their WinInet handles; the
// policy must outlive the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "platform/wininet/wininet.h"
#include "services/http/connection_manager.h"
#include "services/http/http_client.h"

namespace Lumvik::Services::HTTP {

class BodyInflater;

// The steps of a request as the engine tracks them; each client reports them
// under its own numbers.
enum class RequestState : std::int32_t {
  Prewaiting,
  WaitingForConnection,
  Connecting,
  Connected,
  Sending,
  Receiving,
  Completed,
  Failed,
  Cancelled,   // never reported
  Redirected,  // reported only, with the new location: the request carries on where it was
};

class WinInetRequestEngine {
 public:
  static constexpr std::int32_t kNoReceiveTimeout = -1;

  struct Settings {
    std::size_t readSize = 0;
    std::int32_t alternatePathReceiveTimeoutMs = kNoReceiveTimeout;
    bool reportsRedirects = false;
    bool endsWhenConnectionCloses = false;
    // A server's request for a client certificate is answered by sending the
    // request again without one.
    bool resendsWithoutClientCertificate = false;
    // An https request connects on 443 whatever port its location names
    // (otherwise on the location's own port).
    bool connectsHttpsOn443 = false;
  };

  class Policy {
   public:
    virtual ~Policy() = default;
    // Adds the client's header lines to a request that is about to be sent.
    virtual void AddHeaders(wininet::HINTERNET request, const RequestInfo& info, const BString& locationText) = 0;
    // The bytes sent as the request's body (empty: none).
    virtual std::string BodyBytes(const RequestInfo& info) const = 0;
    virtual bool Inflates(const BString& contentEncoding) const = 0;
    // The headers of a response whose body is about to be read.
    virtual void KeepFromHeaders(const BString& locationText, const ResponseHeaders& headers) = 0;
  };

  // `location` is the new location for Redirected, else empty.
  using StateCallback = std::function<void(RequestID, RequestState, const BString& location)>;

  WinInetRequestEngine(Policy& policy, Settings settings);
  // Drops the requests still listed, without callbacks.
  ~WinInetRequestEngine();
  WinInetRequestEngine(const WinInetRequestEngine&) = delete;
  WinInetRequestEngine& operator=(const WinInetRequestEngine&) = delete;

  // Callbacks may be empty; without a sink only the headers are asked for.
  RequestID Submit(const RequestInfo& info, std::int32_t receiveTimeoutMs, StateCallback onState,
                   HeadersCallback onHeaders, Sink sink);
  // A number kept with the request (2 until set), never read here.
  void SetValue(RequestID id, std::int32_t value);
  // A request that has not ended leaves without a callback.
  void Cancel(RequestID id);
  void CancelAll();
  void SetLogger(boost::intrusive_ptr<Log::IScopedLog> logger);

  // A WinInet notification, brought to the UI thread.
  void OnInternetStatus(wininet::HINTERNET handle, wininet::DWORD status, const std::vector<std::uint8_t>& info);
  bool Forwards(wininet::DWORD status) const;
  std::int32_t PostingId() const { return m_PostingId; }

 private:
  struct Request;
  using RequestPtr = std::shared_ptr<Request>;

  RequestPtr Find(RequestID id) const;
  RequestPtr FindByHandle(wininet::HINTERNET handle) const;
  // Lists the request under `id`; it runs at once when its host has a free slot.
  void Enqueue(const RequestPtr& request, RequestID id);
  void Activate(Request& request);
  void ActivateNextPrewaiting(const Request& ended);
  // `rewindSink`: the sink also goes back to its start (when it can seek), so a body read again starts over.
  void CloseHandles(Request& request, bool rewindSink);
  // Closes its handles (rewinding its sink unless it was cancelled) and takes it out of the list.
  void Remove(Request& request);
  void SetState(Request& request, RequestState state, const BString& location = {});

  void OnConnectionStatus(RequestID id, ConnectionStatus status);
  void OpenSession(const RequestPtr& request);
  wininet::INTERNET_PORT ConnectPort(const calvane::WebURL& location) const;
  void SendRequest(const RequestPtr& request);
  // Sends the opened request (again); false when WinInet refused.
  bool Send(Request& request);
  void ResendWithoutClientCertificate(const RequestPtr& request);
  void OnClosing(const RequestPtr& request);
  void OnRequestComplete(const RequestPtr& request, wininet::DWORD error);
  void CompleteHeaderOnly(const RequestPtr& request);
  void RetryOnAlternatePath(const RequestPtr& request);
  void StartBody(const RequestPtr& request);
  bool StartInflating(const RequestPtr& request, const ResponseHeaders& headers);
  // The spare inflater made ready for a new body, else a new one (which may throw).
  std::unique_ptr<BodyInflater> TakeInflater();
  // The request's inflater, if any, becomes the spare.
  void KeepInflater(Request& request);
  void ReadBody(const RequestPtr& request, bool readDone);
  void ScheduleNextTurn(const RequestPtr& request);
  // Takes the bytes the last read gave, spending `room`; true when that ended the request.
  bool ProcessData(const RequestPtr& request, std::size_t& room);
  // After a sink took bytes (`taken` false: it failed): true when the request has ended.
  bool Settle(const RequestPtr& request, bool taken);
  bool TakeData(Request& request, std::size_t count, std::size_t& room);
  bool TakeRest(Request& request, std::size_t& room);
  ResponseHeaders ReadHeaders(Request& request);
  void EndRequest(const RequestPtr& request);
  void EndWithError(const RequestPtr& request);
  void LoseConnection(const RequestPtr& request);

  template <typename... Parts>
  void Trace(std::int32_t level, const Parts&... parts);

  Policy& m_Policy;
  const Settings m_Settings;
  RequestID m_NextId = 1;
  std::list<RequestPtr> m_Requests;
  ConnectionManager m_ConnectionManager;
  std::int32_t m_PerHostLimit = 1;
  boost::intrusive_ptr<Log::IScopedLog> m_Logger;
  std::unique_ptr<BodyInflater> m_SpareInflater;  // a finished body's, so the next keeps zlib's memory
  const std::int32_t m_PostingId;
};

}  // namespace Lumvik::Services::HTTP
