/*
 * Plugs one client's choices into the shared request engine: calls to submit, cancel, set a value
 * or log go straight on to the engine, which calls back for headers, body bytes and the decision
 * to inflate. The list of remembered dates links two of those calls. KeepFromHeaders stores a date
 * when a response's headers arrive, and AddHeaders sends it back as a condition on a later request
 * for the same location.
 */
#include "services/http/wininet_http_client.h"

#include <algorithm>

#include "platform/text/case.h"

namespace Lumvik::Services::HTTP {

using namespace wininet;

namespace {

// REPLACE needs ADD beside it: on its own it fails when the request does not yet have the header.
constexpr DWORD kAddOrReplace = HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE;

Status StatusOf(RequestState state) {
  switch (state) {
    case RequestState::Prewaiting: return Status_Prewaiting;
    case RequestState::WaitingForConnection: return Status_WaitingForConnection;
    case RequestState::Connecting: return Status_Connecting;
    case RequestState::Connected: return Status_Connected;
    case RequestState::Sending: return Status_Sending;
    case RequestState::Receiving: return Status_Receiving;
    case RequestState::Completed: return Status_Completed;
    case RequestState::Failed: return Status_Error;
    default: return Status_Cancelled;  // never reported: cancelling is silent and redirects are not reported
  }
}

// A rangeEnd of 0 means "to the end". Start 500 with end 0 gives "bytes=500-"; start 500 with end
// 999 gives "bytes=500-999", which is 500 bytes, since both ends are included.
BString RangeLine(const RequestInfo& request) {
  BString range;
  if (request.rangeEnd != 0) {
    range.format(u"Range: bytes=%d-%d\r\n", request.rangeStart, request.rangeEnd);
  } else {
    range.format(u"Range: bytes=%d-\r\n", request.rangeStart);
  }
  return range;
}

}  // namespace

boost::intrusive_ptr<WinInetHTTPClient> WinInetHTTPClient::Instance() {
  static const boost::intrusive_ptr<WinInetHTTPClient> instance(new WinInetHTTPClient);
  return instance;
}

// The engine keeps a reference to this object while it is still being built, which works because
// the engine's constructor only stores it. m_LastModified is declared before m_Engine and so
// outlives it.
WinInetHTTPClient::WinInetHTTPClient()
    : m_Engine(*this, {.readSize = kReadSize,
                       .alternatePathReceiveTimeoutMs = kReceiveTimeoutMs,
                       .reportsRedirects = false,
                       .endsWhenConnectionCloses = true}) {}

RequestID WinInetHTTPClient::SubmitRequest(const RequestInfo& request, StatusCallback onStatus,
                                           HeadersCallback onHeaders, Sink sink) {
  WinInetRequestEngine::StateCallback onState;
  // Without a caller's callback onState stays empty, and the engine's own test then skips the
  // report.
  if (onStatus) {
    onState = [onStatus = std::move(onStatus)](RequestID id, RequestState state, const BString&) {
      onStatus(id, StatusOf(state));
    };
  }
  return m_Engine.Submit(request, kReceiveTimeoutMs, std::move(onState), std::move(onHeaders), std::move(sink));
}

void WinInetHTTPClient::SetRequestValue(RequestID id, std::int32_t value) { m_Engine.SetValue(id, value); }
void WinInetHTTPClient::CancelRequest(RequestID id) { m_Engine.Cancel(id); }
void WinInetHTTPClient::CancelAllRequests() { m_Engine.CancelAll(); }
void WinInetHTTPClient::SetLogger(boost::intrusive_ptr<Log::IScopedLog> logger) {
  m_Engine.SetLogger(std::move(logger));
}

void WinInetHTTPClient::AddHeaders(HINTERNET handle, const RequestInfo& request, const BString& locationText) {
  auto add = [&](const BString& line) { HttpAddRequestHeadersW(handle, line.text(), line.length(), kAddOrReplace); };
  // The caller's date wins; the remembered one is looked up only when none was given.
  if (request.ifModifiedSince.length() > 0) {
    add(BString(u"If-Modified-Since: ") + request.ifModifiedSince + u"\r\n");
  } else if (request.Flag(RequestInfo::OnlyIfModified)) {
    for (const auto& [location, date] : m_LastModified)
      if (location == locationText) add(BString(u"If-Modified-Since: ") + date + u"\r\n");
  }
  // The range goes out only with If-Range, which makes the server send the whole resource if it
  // has changed. A bare range could join new bytes to an old beginning.
  if (request.Flag(RequestInfo::Resume) && request.ifRange.length() > 0) {
    add(RangeLine(request));
    add(BString(u"If-Range: ") + request.ifRange + u"\r\n");
  }
  add(BString(u"Accept-Encoding: gzip,deflate\r\n"));
}

std::string WinInetHTTPClient::BodyBytes(const RequestInfo& request) const {
  // The view counts UTF-16 units, hence the factor: "abc" becomes 6 bytes, with no terminator.
  const auto* bytes = reinterpret_cast<const char*>(request.body.view().data());
  return std::string(bytes, request.body.view().size() * sizeof(char16_t));
}

bool WinInetHTTPClient::Inflates(const BString& encoding) const {
  return text::EqualIgnoringCase(encoding.view(), u"gzip") || text::EqualIgnoringCase(encoding.view(), u"deflate");
}

void WinInetHTTPClient::KeepFromHeaders(const BString& location, const ResponseHeaders& headers) {
  // A response without the header leaves an earlier record for the location in place.
  if (!headers.lastModified) return;
  const auto same = std::find_if(m_LastModified.begin(), m_LastModified.end(),
                                 [&](const auto& record) { return record.first == location; });
  // Erasing the old record keeps one per location and moves a location seen again to the front, so
  // the back holds the one stored longest ago.
  if (same != m_LastModified.end()) m_LastModified.erase(same);
  if (m_LastModified.size() > kLastModifiedRecords) m_LastModified.pop_back();
  m_LastModified.emplace_front(location, headers.lastModified.value);
}

}  // namespace Lumvik::Services::HTTP
