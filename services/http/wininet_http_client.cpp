#include "services/http/wininet_http_client.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "foundation/dispatch/dispatcher.h"
#include "foundation/log/credentials.h"
#include "foundation/log/log_stream.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "platform/wintypes/error_codes.h"
#include "services/http/body_inflater.h"

namespace Lumvik::Services::HTTP {

using namespace wininet;

struct WinInetHTTPClient::Entry {
  RequestID id = 0;
  ConnectionPtr connection;
  boost::signals2::scoped_connection connectionSubscription;
  Status status = Status_WaitingForConnection;
  RequestInfo request;
  BString locationText;
  StatusCallback onStatus;
  HeadersCallback onHeaders;
  Sink sink;
  HINTERNET root = nullptr;
  HINTERNET server = nullptr;
  HINTERNET handle = nullptr;  // the request
  std::int32_t value = 2;
  INTERNET_BUFFERSA read;
  std::shared_ptr<std::array<std::uint8_t, kReadSize>> buffer = std::make_shared<std::array<std::uint8_t, kReadSize>>();
  std::unique_ptr<BodyInflater> inflater;
  bool busy = false;     // EndRequest runs for it
  bool removed = false;  // no longer listed
};

namespace {

constexpr DWORD kReceiveTimeoutMs = 60000;
constexpr DWORD kAddOrReplace = HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE;
constexpr DWORD kHeaderBufferBytes = 8192;
constexpr DWORD kHeaderQueryBytes = 4096;

// The client that WinInet's notifications go to, and its posting id.
struct NoticeTarget {
  std::mutex lock;
  WinInetHTTPClient* client = nullptr;
  std::int32_t postingId = 0;
};

NoticeTarget& Target() {
  static NoticeTarget target;
  return target;
}

bool Forwarded(DWORD status) {
  switch (status) {
    case INTERNET_STATUS_CONNECTING_TO_SERVER:
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
    case INTERNET_STATUS_SENDING_REQUEST:
    case INTERNET_STATUS_RECEIVING_RESPONSE:
    case INTERNET_STATUS_RESPONSE_RECEIVED:
    case INTERNET_STATUS_CLOSING_CONNECTION:
    case INTERNET_STATUS_HANDLE_CLOSING:
    case INTERNET_STATUS_REQUEST_COMPLETE: return true;
    default: return false;
  }
}

// WinInet's thread: copy the notification and hand it to the UI thread
// (which traces it to the client's logger; nothing is written from here).
void OnInternetStatusThreadSafe(HINTERNET handle, std::uintptr_t, DWORD status, void* info, DWORD infoLength) {
  if (!Forwarded(status)) return;
  const auto* bytes = static_cast<const std::uint8_t*>(info);
  std::vector<std::uint8_t> copy(bytes, bytes + (info ? infoLength : 0));
  NoticeTarget& target = Target();
  std::lock_guard<std::mutex> lock(target.lock);
  Dispatcher* dispatcher = Dispatcher::Find();
  if (!target.client || !dispatcher) return;
  dispatcher->Post(target.postingId, [client = target.client, handle, status, copy = std::move(copy)] {
    client->OnInternetStatus(handle, status, copy);
  });
}

const char16_t* VerbText(std::int32_t verb) {
  switch (verb) {
    case Verb_Post: return u"POST";
    case Verb_Head: return u"HEAD";
    default: return u"GET";
  }
}

DWORD RequestFlags(const RequestInfo& request) {
  DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
  if (!request.Flag(RequestInfo::Cookies)) flags |= INTERNET_FLAG_NO_COOKIES;
  if (request.location.GetType() == calvane::URL::Https) flags |= INTERNET_FLAG_SECURE;
  if (request.Flag(RequestInfo::KeepConnection)) flags |= INTERNET_FLAG_KEEP_CONNECTION;
  return flags;
}

const char16_t* OrNull(const BString& text) { return text.length() > 0 ? text.text() : nullptr; }

void CloseHandle(HINTERNET& handle) {
  if (handle) InternetCloseHandle(handle);
  handle = nullptr;
}

// A location for the log: its credentials and its query (which may carry
// tokens and access codes) are masked only when a line is actually written,
// so requests pay nothing for it while tracing is off.
struct MaskedLocation {
  const BString& text;
};

Log::LogStream& operator<<(Log::LogStream& stream, const MaskedLocation& location) {
  const std::u16string_view text = location.text.view();
  const std::size_t query = text.find(u'?');
  if (query == std::u16string_view::npos) return stream << Log::MaskCredentials(location.text);
  const BString withoutQuery(text.data(), static_cast<std::int32_t>(query));
  return stream << Log::MaskCredentials(withoutQuery) << u"?***";
}

bool IsInflatedEncoding(const BString& encoding) {
  return text::EqualIgnoringCase(encoding.view(), u"gzip") || text::EqualIgnoringCase(encoding.view(), u"deflate");
}

}  // namespace

boost::intrusive_ptr<WinInetHTTPClient> WinInetHTTPClient::Instance() {
  static const boost::intrusive_ptr<WinInetHTTPClient> instance(new WinInetHTTPClient);
  return instance;
}

WinInetHTTPClient::WinInetHTTPClient() : m_PostingId(Dispatcher::GetMain().NewId()) {
  NoticeTarget& target = Target();
  std::lock_guard<std::mutex> lock(target.lock);
  target.client = this;
  target.postingId = m_PostingId;
}

WinInetHTTPClient::~WinInetHTTPClient() {
  CancelAllRequests();
  NoticeTarget& target = Target();
  std::lock_guard<std::mutex> lock(target.lock);
  if (target.client == this) target.client = nullptr;
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_PostingId);
}

template <typename... Parts>
void WinInetHTTPClient::Trace(std::int32_t level, const Parts&... parts) {
  if (!m_Logger || !m_Logger->IsEnabled(level)) return;
  auto stream = m_Logger->CreateStream(level);
  (*stream << ... << parts);
}

void WinInetHTTPClient::SetLogger(boost::intrusive_ptr<Log::IScopedLog> logger) { m_Logger = std::move(logger); }

// --- the request list ---

WinInetHTTPClient::EntryPtr WinInetHTTPClient::Find(RequestID id) const {
  for (const EntryPtr& entry : m_Entries)
    if (entry->id == id) return entry;
  return nullptr;
}

WinInetHTTPClient::EntryPtr WinInetHTTPClient::FindByHandle(HINTERNET handle) const {
  if (!handle) return nullptr;
  for (const EntryPtr& entry : m_Entries)
    if (entry->handle == handle || entry->server == handle || entry->root == handle) return entry;
  return nullptr;
}

bool WinInetHTTPClient::SameHostAndPort(const Entry& a, const Entry& b) {
  return a.request.location.GetPort() == b.request.location.GetPort() &&
         text::EqualIgnoringCase(a.request.location.GetHost().view(), b.request.location.GetHost().view());
}

void WinInetHTTPClient::SetStatus(Entry& entry, Status status) {
  entry.status = status;
  if (entry.onStatus) entry.onStatus(entry.id, status);
}

void WinInetHTTPClient::Activate(Entry& entry) {
  entry.connection = m_ConnectionManager.GetConnection();
  entry.connectionSubscription = entry.connection->SubscribeStatus(
      [this, id = entry.id](ConnectionStatus status) { OnConnectionStatus(id, status); });
}

void WinInetHTTPClient::ActivateNextPrewaiting(const Entry& ended) {
  for (const EntryPtr& entry : m_Entries) {
    Trace(0, u"List entry: ", entry->request.location.GetHost(), u" ", entry->request.location.GetPort(), u" ",
        MaskedLocation{entry->locationText}, u" status ", static_cast<std::int32_t>(entry->status));
    if (entry.get() == &ended || entry->status != Status_Prewaiting || !SameHostAndPort(*entry, ended)) continue;
    Trace(0, u"found a matching prewaiting request, activating");
    entry->status = Status_WaitingForConnection;
    Activate(*entry);
    return;
  }
}

void WinInetHTTPClient::Remove(Entry& entry) {
  m_Entries.remove_if([&](const EntryPtr& listed) { return listed.get() == &entry; });
  entry.removed = true;
  entry.connectionSubscription.disconnect();
}

void WinInetHTTPClient::CloseRequestHandle(Entry& entry) { CloseHandle(entry.handle); }

void WinInetHTTPClient::CloseHandles(Entry& entry) {
  CloseHandle(entry.handle);
  CloseHandle(entry.server);
  CloseHandle(entry.root);
  if (entry.status != Status_Cancelled && entry.sink) {
    entry.sink->clear();
    entry.sink->seekp(0);
  }
}

// --- submitting and cancelling ---

RequestID WinInetHTTPClient::SubmitRequest(const RequestInfo& request, StatusCallback onStatus,
                                           HeadersCallback onHeaders, Sink sink) {
  Trace(0, u"Submitrequest start");
  auto entry = std::make_shared<Entry>();
  entry->request = request;
  entry->locationText = request.location.ToString();
  const auto running = std::count_if(m_Entries.begin(), m_Entries.end(), [&](const EntryPtr& listed) {
    return listed->status != Status_Prewaiting && SameHostAndPort(*listed, *entry);
  });
  Trace(0, u"existingConnectionCount == ", static_cast<std::int64_t>(running));
  entry->id = m_NextId++;
  Trace(0, u"request id ", entry->id, u" for ", MaskedLocation{entry->locationText});
  entry->onStatus = std::move(onStatus);
  entry->onHeaders = std::move(onHeaders);
  entry->sink = std::move(sink);
  Trace(0, u"simultaneous connection limit ", m_PerHostLimit);
  if (running >= m_PerHostLimit) {
    entry->status = Status_Prewaiting;
    Trace(0, u"prewaiting");
  } else {
    Trace(0, u"pushing connection immediately");
    Activate(*entry);
  }
  m_Entries.push_back(entry);
  return entry->id;
}

void WinInetHTTPClient::SetRequestValue(RequestID id, std::int32_t value) {
  if (const EntryPtr entry = Find(id)) entry->value = value;
}

void WinInetHTTPClient::CancelRequest(RequestID id) {
  const EntryPtr entry = Find(id);
  if (!entry || entry->busy || IsFinal(entry->status)) return;
  Trace(0, u"Found request to cancel, and cancelling it.");
  const bool wasPrewaiting = entry->status == Status_Prewaiting;
  entry->status = Status_Cancelled;
  CloseHandles(*entry);
  Remove(*entry);
  if (!wasPrewaiting) ActivateNextPrewaiting(*entry);
}

void WinInetHTTPClient::CancelAllRequests() {
  for (;;) {
    const auto idle = std::find_if(m_Entries.begin(), m_Entries.end(), [](const EntryPtr& entry) { return !entry->busy; });
    if (idle == m_Entries.end()) return;
    const EntryPtr entry = *idle;
    entry->status = Status_Cancelled;
    CloseHandles(*entry);
    Remove(*entry);
  }
}

// --- the connection ---

void WinInetHTTPClient::OnConnectionStatus(RequestID id, ConnectionStatus status) {
  Trace(0, u"ConnectionStatusCallback for ", id, u" status is ", static_cast<std::int32_t>(status));
  const EntryPtr entry = Find(id);
  if (!entry) return;
  Trace(0, u"Found id");
  if (entry->status == Status_WaitingForConnection && status == ConnectionStatus_Connected) {
    OpenSession(entry);
  } else if (status == ConnectionStatus_Connecting) {
    Trace(0, u"status is connecting, so waiting");
    CloseHandles(*entry);
    SetStatus(*entry, Status_WaitingForConnection);
  } else if (status != ConnectionStatus_Connected) {
    Trace(0, u"disconnected, so returning error");
    SetStatus(*entry, Status_Error);
    ActivateNextPrewaiting(*entry);
    CloseHandles(*entry);  // a connection lost mid-request must not leave WinInet reading into it
    Remove(*entry);
  }
}

void WinInetHTTPClient::OpenSession(const EntryPtr& entry) {
  CloseHandle(entry->root);
  const BString agent = entry->request.AgentOrDefault();
  const calvane::optional<BString> proxy = entry->connection->GetProxy();
  entry->root = proxy ? InternetOpenW(agent.text(), INTERNET_OPEN_TYPE_PROXY, proxy.value.text(), nullptr,
                                      INTERNET_FLAG_ASYNC)
                      : InternetOpenW(agent.text(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
  if (!entry->root) {
    Trace(0, u"unable to create wininet handle");
    EndWithError(entry);
    return;
  }
  InternetSetStatusCallbackW(entry->root, OnInternetStatusThreadSafe);
  SendRequest(entry);
}

void WinInetHTTPClient::SendRequest(const EntryPtr& entry) {
  Trace(0, u"dispatching request");
  const calvane::WebURL& location = entry->request.location;
  if (!entry->server) {
    entry->server = InternetConnectW(entry->root, location.GetHost().text(), static_cast<INTERNET_PORT>(location.GetPort()),
                                     OrNull(location.GetUser()), OrNull(location.GetPassword()),
                                     INTERNET_SERVICE_HTTP, 0, 0);
    if (!entry->server) {
      Trace(0, u"unable to create connection handle");
      EndWithError(entry);
      return;
    }
  }
  entry->handle = HttpOpenRequestW(entry->server, VerbText(entry->request.verb), location.GetPath().text(), nullptr,
                                   OrNull(entry->request.referrer), nullptr, RequestFlags(entry->request), 1);
  if (!entry->handle) {
    EndWithError(entry);
    return;
  }
  InternetSetOptionW(entry->handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &kReceiveTimeoutMs, sizeof kReceiveTimeoutMs);
  AddRequestHeaders(*entry);
  Trace(0, u"sending httprequest");
  const BString& body = entry->request.body;
  const auto bodyBytes = static_cast<DWORD>(body.length() * sizeof(char16_t));
  if (!HttpSendRequestW(entry->handle, nullptr, 0, bodyBytes ? body.text() : nullptr, bodyBytes) &&
      wininet::GetLastError() != wintypes::ERROR_IO_PENDING) {
    Trace(0, u"unable to send http request, failing");
    EndWithError(entry);
  }
}

void WinInetHTTPClient::AddRequestHeaders(Entry& entry) {
  const RequestInfo& request = entry.request;
  auto add = [&](const BString& line) { HttpAddRequestHeadersW(entry.handle, line.text(), line.length(), kAddOrReplace); };
  if (request.ifModifiedSince.length() > 0) {
    add(BString(u"If-Modified-Since: ") + request.ifModifiedSince + u"\r\n");
  } else if (request.Flag(RequestInfo::OnlyIfModified)) {
    for (const auto& [location, date] : m_LastModified)
      if (location == entry.locationText) add(BString(u"If-Modified-Since: ") + date + u"\r\n");
  }
  if (request.Flag(RequestInfo::Resume) && request.ifRange.length() > 0) {
    BString range;
    if (request.rangeEnd != 0) {
      range.format(u"Range: bytes=%d-%d\r\n", request.rangeStart, request.rangeEnd);
    } else {
      range.format(u"Range: bytes=%d-\r\n", request.rangeStart);
    }
    add(range);
    add(BString(u"If-Range: ") + request.ifRange + u"\r\n");
  }
  add(BString(u"Accept-Encoding: gzip,deflate\r\n"));
}

// --- WinInet's notifications ---

void WinInetHTTPClient::OnInternetStatus(HINTERNET handle, DWORD status, const std::vector<std::uint8_t>& info) {
  Trace(0, u"Threadsafe internet status callback ", u"hInternet ", reinterpret_cast<std::uintptr_t>(handle),
      u" dwInternetStatus ", status);
  const EntryPtr entry = FindByHandle(handle);
  if (!entry) {
    Trace(0, u"unable to match to request");
    return;
  }
  Trace(0, u"requestid is ", entry->id);
  Trace(0, u"path is ", MaskedLocation{entry->locationText});
  if (entry->status == Status_Cancelled) return;
  switch (status) {
    case INTERNET_STATUS_CONNECTING_TO_SERVER: SetStatus(*entry, Status_Connecting); break;
    case INTERNET_STATUS_CONNECTED_TO_SERVER: SetStatus(*entry, Status_Connected); break;
    case INTERNET_STATUS_SENDING_REQUEST: SetStatus(*entry, Status_Sending); break;
    case INTERNET_STATUS_CLOSING_CONNECTION:
    case INTERNET_STATUS_HANDLE_CLOSING:
      if (entry->status == Status_Receiving) break;
      Trace(0, u"closing or closed");
      if (!IsFinal(entry->status)) {
        Trace(0, u"connection reset");
        entry->status = Status_Error;
      }
      EndRequest(entry);
      break;
    case INTERNET_STATUS_REQUEST_COMPLETE:
      if (info.size() >= sizeof(INTERNET_ASYNC_RESULT)) {
        INTERNET_ASYNC_RESULT result;
        std::memcpy(&result, info.data(), sizeof result);
        OnRequestComplete(entry, result);
      }
      break;
    default: break;
  }
}

void WinInetHTTPClient::OnRequestComplete(const EntryPtr& entry, const INTERNET_ASYNC_RESULT& result) {
  if (result.dwError != 0) {
    Trace(0, u"async_result error ", result.dwError);
    if (result.dwError == static_cast<DWORD>(wintypes::ERROR_INTERNET_CANNOT_CONNECT) &&
        m_ConnectionManager.ShouldTryAlternatePath(*entry->connection)) {
      RetryOnAlternatePath(entry);
    } else {
      EndWithError(entry);
    }
    return;
  }
  if (!entry->sink) {
    if (entry->onHeaders) entry->onHeaders(entry->id, ReadHeaders(*entry));
    if (entry->removed) return;
    Trace(0, u"status::completed for headeronly");
    entry->status = Status_Completed;
    CloseRequestHandle(*entry);
    EndRequest(entry);
    return;
  }
  if (entry->status == Status_Receiving) {
    if (!ProcessData(entry)) ReadBody(entry);
    return;
  }
  StartBody(entry);
}

void WinInetHTTPClient::RetryOnAlternatePath(const EntryPtr& entry) {
  Trace(0, u"attemping alternate path");
  CloseHandles(*entry);
  Remove(*entry);
  const RequestID next = m_NextId;
  m_NextId = entry->id;
  SubmitRequest(entry->request, entry->onStatus, entry->onHeaders, entry->sink);
  m_NextId = next;
}

void WinInetHTTPClient::StartBody(const EntryPtr& entry) {
  SetStatus(*entry, Status_Receiving);
  if (entry->removed) return;
  const ResponseHeaders headers = ReadHeaders(*entry);
  if (entry->onHeaders) entry->onHeaders(entry->id, headers);
  if (entry->removed) return;
  if (headers.lastModified) RememberLastModified(entry->locationText, headers.lastModified.value);
  if (headers.contentEncoding && IsInflatedEncoding(headers.contentEncoding.value)) {
    Trace(0, u"Content Encoding : ", headers.contentEncoding.value);
    entry->inflater = std::make_unique<BodyInflater>();
  }
  entry->read = INTERNET_BUFFERSA{};
  entry->read.lpvBuffer = entry->buffer->data();
  ReadBody(entry);
}

void WinInetHTTPClient::ReadBody(const EntryPtr& entry) {
  for (;;) {
    entry->read.dwBufferLength = kReadSize;
    if (InternetReadFileExA(entry->handle, &entry->read, IRF_ASYNC, 1)) {
      if (ProcessData(entry)) return;
      continue;
    }
    if (wininet::GetLastError() != wintypes::ERROR_IO_PENDING) EndWithError(entry);
    return;
  }
}

bool WinInetHTTPClient::ProcessData(const EntryPtr& entry) {
  const std::size_t count = entry->read.dwBufferLength;
  if (count == 0) {
    entry->inflater.reset();
    Trace(0, u"status::completed");
    entry->status = Status_Completed;
    if (entry->sink) {
      entry->sink->flush();
      entry->sink.reset();
    }
    CloseRequestHandle(*entry);
    EndRequest(entry);
    return true;
  }
  std::ostream& sink = *entry->sink;
  bool inflated = true;
  if (!entry->inflater) {
    sink.write(reinterpret_cast<const char*>(entry->buffer->data()), static_cast<std::streamsize>(count));
  } else {
    const auto result = entry->inflater->Inflate(entry->buffer->data(), count, sink);
    if (result == BodyInflater::Result::InflatedAfterWorkaround) Trace(0, u"Working around server bugs in deflate encoding");
    inflated = result != BodyInflater::Result::Failed;
  }
  if (inflated && sink.good()) return false;
  EndWithError(entry);
  return true;
}

ResponseHeaders WinInetHTTPClient::ReadHeaders(Entry& entry) {
  std::array<char16_t, kHeaderBufferBytes / sizeof(char16_t)> buffer;
  auto query = [&](DWORD level) -> calvane::optional<BString> {
    DWORD length = kHeaderQueryBytes;
    if (!HttpQueryInfoW(entry.handle, level, buffer.data(), &length, nullptr)) return {};
    return BString(buffer.data(), static_cast<std::int32_t>(length / sizeof(char16_t)));
  };
  ResponseHeaders headers;
  const auto code = query(HTTP_QUERY_STATUS_CODE);
  if (!code) return headers;
  const std::string digits = text::Utf16ToUtf8(code.value.view());
  std::from_chars(digits.data(), digits.data() + digits.size(), headers.statusCode);
  Trace(0, u"Status code: ", headers.statusCode);
  headers.contentType = query(HTTP_QUERY_CONTENT_TYPE);
  if (const auto length = query(HTTP_QUERY_CONTENT_LENGTH)) {
    const std::string text = text::Utf16ToUtf8(length.value.view());
    std::int32_t value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec == std::errc() && parsed.ptr == text.data() + text.size()) headers.contentLength = value;
  }
  headers.setCookie = query(HTTP_QUERY_SET_COOKIE);
  headers.lastModified = query(HTTP_QUERY_LAST_MODIFIED);
  headers.contentDescription = query(HTTP_QUERY_CONTENT_DESCRIPTION);
  headers.contentEncoding = query(HTTP_QUERY_CONTENT_ENCODING);
  headers.eTag = query(HTTP_QUERY_ETAG);
  headers.contentRange = query(HTTP_QUERY_CONTENT_RANGE);
  return headers;
}

void WinInetHTTPClient::RememberLastModified(const BString& location, const BString& lastModified) {
  const auto same = std::find_if(m_LastModified.begin(), m_LastModified.end(),
                                 [&](const auto& record) { return record.first == location; });
  if (same != m_LastModified.end()) m_LastModified.erase(same);
  if (m_LastModified.size() > kLastModifiedRecords) m_LastModified.pop_back();
  m_LastModified.emplace_front(location, lastModified);
}

// --- the end of a request ---

void WinInetHTTPClient::EndWithError(const EntryPtr& entry) {
  entry->status = Status_Error;
  EndRequest(entry);
}

void WinInetHTTPClient::EndRequest(const EntryPtr& entry) {
  Trace(0, u"endrequest+ for ", entry->id);
  entry->busy = true;
  const bool completed = entry->status == Status_Completed;
  if (completed) {
    Trace(0, u"dispatching completion");
  } else {
    entry->status = Status_Error;
    Trace(2, u"premature end, dispatching error");
  }
  if (entry->onStatus) entry->onStatus(entry->id, entry->status);
  Trace(0, completed ? u"completed" : u"didnt complete");
  if (entry->connection) m_ConnectionManager.ReportAlternatePathResult(*entry->connection, completed);
  Trace(0, u"Activating next request ", entry->request.location.GetHost(), u" ", entry->request.location.GetPort());
  Trace(0, u"length of tostring: ", entry->locationText.length());
  ActivateNextPrewaiting(*entry);
  entry->busy = false;
  CloseHandles(*entry);
  Remove(*entry);
}

}  // namespace Lumvik::Services::HTTP
