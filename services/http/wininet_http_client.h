// WinInetHTTPClient: the shell's HTTP client over WinInet.
//
// At most one request per host and port runs at a time (hosts compared
// without regard to case); the others wait as prewaiting (status 0) and start,
// in submission order, as the running one ends. Each running request gets its
// own data connection from the embedded ConnectionManager, sends through the
// proxy the connection names, and streams its body into the sink, inflating
// gzip and deflate bodies on the way. The client remembers each location's
// Last-Modified date (the newest 10000) for conditional requests. A request
// that cannot reach its server through a proxy is tried once more on the
// alternate path under the same RequestID. A sink that fails a write (a full
// memory stream) fails its request.
//
// Threads: everything runs on the UI thread, callbacks included; only the
// WinInet status callback runs on WinInet's thread, and it only copies the
// notification and posts it to the main Dispatcher. The notifications go to
// the newest client alive (the process has one: Instance()). Callbacks may
// submit and cancel requests; a request's own status callback cannot cancel
// it while it ends.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "platform/wininet/wininet.h"
#include "services/http/connection_manager.h"
#include "services/http/http_client.h"

namespace Lumvik::Services::HTTP {

class WinInetHTTPClient final : public IHTTPClient {
 public:
  static constexpr std::size_t kReadSize = 576;
  static constexpr std::size_t kLastModifiedRecords = 10000;

  // The process-wide client, made on first use (the connection manager may
  // wait up to ten seconds for the platform) and kept until exit.
  static boost::intrusive_ptr<WinInetHTTPClient> Instance();

  WinInetHTTPClient();
  // Cancels the requests still listed.
  ~WinInetHTTPClient() override;
  WinInetHTTPClient(const WinInetHTTPClient&) = delete;
  WinInetHTTPClient& operator=(const WinInetHTTPClient&) = delete;

  RequestID SubmitRequest(const RequestInfo& request, StatusCallback onStatus, HeadersCallback onHeaders,
                          Sink sink) override;
  void SetRequestValue(RequestID id, std::int32_t value) override;
  void CancelRequest(RequestID id) override;
  void CancelAllRequests() override;
  void SetLogger(boost::intrusive_ptr<Log::IScopedLog> logger) override;

  // A WinInet notification, brought to the UI thread.
  void OnInternetStatus(wininet::HINTERNET handle, wininet::DWORD status, const std::vector<std::uint8_t>& info);

 private:
  struct Entry;
  using EntryPtr = std::shared_ptr<Entry>;

  EntryPtr Find(RequestID id) const;
  EntryPtr FindByHandle(wininet::HINTERNET handle) const;
  static bool SameHostAndPort(const Entry& a, const Entry& b);
  void Activate(Entry& entry);
  void ActivateNextPrewaiting(const Entry& ended);
  void Remove(Entry& entry);
  void CloseHandles(Entry& entry);
  void CloseRequestHandle(Entry& entry);
  void SetStatus(Entry& entry, Status status);

  void OnConnectionStatus(RequestID id, ConnectionStatus status);
  void OpenSession(const EntryPtr& entry);
  void SendRequest(const EntryPtr& entry);
  void AddRequestHeaders(Entry& entry);
  void OnRequestComplete(const EntryPtr& entry, const wininet::INTERNET_ASYNC_RESULT& result);
  void RetryOnAlternatePath(const EntryPtr& entry);
  void StartBody(const EntryPtr& entry);
  void ReadBody(const EntryPtr& entry);
  // Takes the bytes the last read gave; true when that ended the request.
  bool ProcessData(const EntryPtr& entry);
  ResponseHeaders ReadHeaders(Entry& entry);
  void RememberLastModified(const BString& location, const BString& lastModified);
  void EndRequest(const EntryPtr& entry);
  void EndWithError(const EntryPtr& entry);

  template <typename... Parts>
  void Trace(std::int32_t level, const Parts&... parts);

  RequestID m_NextId = 1;
  std::list<EntryPtr> m_Entries;
  std::list<std::pair<BString, BString>> m_LastModified;  // {location, date}, newest first
  ConnectionManager m_ConnectionManager;
  std::int32_t m_PerHostLimit = 1;
  boost::intrusive_ptr<Log::IScopedLog> m_Logger;
  const std::int32_t m_PostingId;
};

}  // namespace Lumvik::Services::HTTP
