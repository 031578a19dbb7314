#include "services/halvek_bootstrap/halvek_http_client.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "foundation/dispatch/dispatcher.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "platform/wintypes/error_codes.h"
#include "services/http/body_inflater.h"

namespace Lumvik::Services::HTTP {

using namespace wininet;

struct CHalvekHTTPClient::Request {
  RequestID id = 0;
  ConnectionPtr connection;
  boost::signals2::scoped_connection subscription;
  HalvekHTTPStatus status = HalvekHTTPStatus_WaitingForConnection;
  std::int32_t receiveTimeoutMs = kNoReceiveTimeout;
  RequestInfo info;
  std::string body;  // the POST body as sent
  StatusCallback onStatus;
  HeadersCallback onHeaders;
  Sink sink;
  HINTERNET session = nullptr;
  HINTERNET server = nullptr;
  HINTERNET handle = nullptr;
  INTERNET_BUFFERSA read;
  std::unique_ptr<std::array<std::uint8_t, kReadSize>> buffer;
  std::unique_ptr<BodyInflater> inflater;
  bool removed = false;
};

namespace {

constexpr DWORD kAddOrReplace = HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE;
constexpr DWORD kHeaderQueryBytes = 4096;

// The client that WinInet's notifications go to, and its posting id.
struct NoticeTarget {
  std::mutex lock;
  CHalvekHTTPClient* client = nullptr;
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
    case INTERNET_STATUS_REQUEST_COMPLETE:
    case INTERNET_STATUS_REDIRECT: return true;
    default: return false;
  }
}

// WinInet's thread: copy the notification and hand it to the UI thread.
void OnStatusFromWinInet(HINTERNET handle, std::uintptr_t, DWORD status, void* info, DWORD infoLength) {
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

DWORD OpenFlags(const RequestInfo& info) {
  DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
  if (!info.Flag(RequestInfo::Cookies)) flags |= INTERNET_FLAG_NO_COOKIES;
  if (info.location.GetType() == calvane::URL::Https) flags |= INTERNET_FLAG_SECURE;
  if (info.Flag(RequestInfo::KeepConnection)) flags |= INTERNET_FLAG_KEEP_CONNECTION;
  return flags;
}

const char16_t* TextOrNull(const BString& text) { return text.length() > 0 ? text.text() : nullptr; }

void Close(HINTERNET& handle) {
  if (handle) InternetCloseHandle(handle);
  handle = nullptr;
}

bool IsCompressed(const calvane::optional<BString>& encoding) {
  return encoding && (text::EqualIgnoringCase(encoding.value.view(), u"zlib") ||
                      text::EqualIgnoringCase(encoding.value.view(), u"gzip"));
}

// The text of the redirect notification (UTF-16 with its terminator).
BString LocationOf(const std::vector<std::uint8_t>& info) {
  std::u16string text(info.size() / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), info.data(), text.size() * sizeof(char16_t));
  text.resize(std::u16string_view(text.c_str()).size());
  return BString(text.data(), static_cast<std::int32_t>(text.size()));
}

std::optional<std::int32_t> ParseWhole(const BString& text) {
  const std::string digits = text::Utf16ToUtf8(text.view());
  std::int32_t value = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) return std::nullopt;
  return value;
}

ResponseHeaders QueryHeaders(HINTERNET handle) {
  std::array<char16_t, kHeaderQueryBytes / sizeof(char16_t)> buffer;
  auto query = [&](DWORD level) -> calvane::optional<BString> {
    DWORD length = kHeaderQueryBytes;
    if (!HttpQueryInfoW(handle, level, buffer.data(), &length, nullptr)) return {};
    return BString(buffer.data(), static_cast<std::int32_t>(length / sizeof(char16_t)));
  };
  ResponseHeaders headers;
  if (const auto code = query(HTTP_QUERY_STATUS_CODE)) {
    const std::optional<std::int32_t> value = ParseWhole(code.value);
    if (value && *value >= 0 && *value <= 0xFFFF) headers.statusCode = static_cast<std::uint16_t>(*value);
  }
  headers.contentType = query(HTTP_QUERY_CONTENT_TYPE);
  if (const auto length = query(HTTP_QUERY_CONTENT_LENGTH)) {
    if (const std::optional<std::int32_t> value = ParseWhole(length.value)) headers.contentLength = *value;
  }
  headers.setCookie = query(HTTP_QUERY_SET_COOKIE);
  headers.lastModified = query(HTTP_QUERY_LAST_MODIFIED);
  headers.contentDescription = query(HTTP_QUERY_CONTENT_DESCRIPTION);
  headers.contentEncoding = query(HTTP_QUERY_CONTENT_ENCODING);
  headers.eTag = query(HTTP_QUERY_ETAG);
  headers.contentRange = query(HTTP_QUERY_CONTENT_RANGE);
  return headers;
}

}  // namespace

boost::intrusive_ptr<CHalvekHTTPClient> CHalvekHTTPClient::Instance() {
  static const boost::intrusive_ptr<CHalvekHTTPClient> instance(new CHalvekHTTPClient);
  return instance;
}

CHalvekHTTPClient::CHalvekHTTPClient() : m_PostingId(Dispatcher::GetMain().NewId()) {
  NoticeTarget& target = Target();
  std::lock_guard<std::mutex> lock(target.lock);
  target.client = this;
  target.postingId = m_PostingId;
}

CHalvekHTTPClient::~CHalvekHTTPClient() {
  for (const RequestPtr& request : m_Requests) {
    request->removed = true;
    Close(request->handle);
    Close(request->server);
    Close(request->session);
  }
  m_Requests.clear();
  NoticeTarget& target = Target();
  std::lock_guard<std::mutex> lock(target.lock);
  if (target.client == this) target.client = nullptr;
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_PostingId);
}

// --- the request list ---

CHalvekHTTPClient::RequestPtr CHalvekHTTPClient::Find(RequestID id) const {
  for (const RequestPtr& request : m_Requests)
    if (request->id == id) return request;
  return nullptr;
}

CHalvekHTTPClient::RequestPtr CHalvekHTTPClient::FindByHandle(HINTERNET handle) const {
  if (!handle) return nullptr;
  for (const RequestPtr& request : m_Requests)
    if (request->handle == handle || request->server == handle || request->session == handle) return request;
  return nullptr;
}

namespace {
bool SameHostAndPort(const RequestInfo& a, const RequestInfo& b) {
  return a.location.GetPort() == b.location.GetPort() &&
         text::EqualIgnoringCase(a.location.GetHost().view(), b.location.GetHost().view());
}
}  // namespace

std::size_t CHalvekHTTPClient::RunningFor(const Request& request) const {
  return static_cast<std::size_t>(std::count_if(m_Requests.begin(), m_Requests.end(), [&](const RequestPtr& listed) {
    return listed->status != HalvekHTTPStatus_Prewaiting && SameHostAndPort(listed->info, request.info);
  }));
}

void CHalvekHTTPClient::Connect(Request& request) {
  request.status = HalvekHTTPStatus_WaitingForConnection;
  request.connection = m_Connections.GetConnection();
  request.subscription = request.connection->SubscribeStatus(
      [this, id = request.id](ConnectionStatus status) { OnConnectionStatus(id, status); });
}

void CHalvekHTTPClient::SetStatus(Request& request, HalvekHTTPStatus status, const BString& location) {
  request.status = status;
  if (request.onStatus) request.onStatus(request.id, status, location);
}

void CHalvekHTTPClient::Remove(Request& request, bool startNext) {
  Close(request.handle);
  Close(request.server);
  Close(request.session);
  if (request.status < HalvekHTTPStatus_Cancelled && request.sink) {
    request.sink->clear();
    request.sink->seekp(0);
  }
  m_Requests.remove_if([&](const RequestPtr& listed) { return listed.get() == &request; });
  request.removed = true;
  request.subscription.disconnect();
  if (!startNext) return;
  for (const RequestPtr& waiting : m_Requests) {
    if (waiting->status == HalvekHTTPStatus_Prewaiting && SameHostAndPort(waiting->info, request.info)) {
      Connect(*waiting);
      return;
    }
  }
}

// --- submitting and cancelling ---

RequestID CHalvekHTTPClient::SubmitRequest(std::int32_t receiveTimeoutMs, const RequestInfo& info,
                                           StatusCallback onStatus, HeadersCallback onHeaders, Sink sink) {
  auto request = std::make_shared<Request>();
  request->id = m_NextId++;
  request->receiveTimeoutMs = receiveTimeoutMs;
  request->info = info;
  request->onStatus = std::move(onStatus);
  request->onHeaders = std::move(onHeaders);
  request->sink = std::move(sink);
  if (RunningFor(*request) < 1) {
    Connect(*request);
  } else {
    request->status = HalvekHTTPStatus_Prewaiting;
  }
  m_Requests.push_back(request);
  return request->id;
}

void CHalvekHTTPClient::CancelRequest(RequestID id) {
  const RequestPtr request = Find(id);
  if (!request || request->status == HalvekHTTPStatus_Completed || request->status >= HalvekHTTPStatus_Error) return;
  request->status = HalvekHTTPStatus_Cancelled;
  Remove(*request);
}

// --- the connection and the send ---

void CHalvekHTTPClient::OnConnectionStatus(RequestID id, ConnectionStatus status) {
  const RequestPtr request = Find(id);
  if (!request) return;
  switch (status) {
    case ConnectionStatus_Connected:
      if (request->status == HalvekHTTPStatus_WaitingForConnection) OpenSession(request);
      break;
    case ConnectionStatus_Connecting:
      Close(request->handle);
      Close(request->server);
      Close(request->session);
      SetStatus(*request, HalvekHTTPStatus_WaitingForConnection);
      break;
    default: Fail(request); break;
  }
}

void CHalvekHTTPClient::OpenSession(const RequestPtr& request) {
  Close(request->session);
  const BString agent = request->info.AgentOrDefault();
  const calvane::optional<BString> proxy = request->connection->GetProxy();
  request->session =
      proxy ? InternetOpenW(agent.text(), INTERNET_OPEN_TYPE_PROXY, proxy.value.text(), nullptr, INTERNET_FLAG_ASYNC)
            : InternetOpenW(agent.text(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
  if (!request->session) {
    Fail(request);
    return;
  }
  InternetSetStatusCallbackW(request->session, OnStatusFromWinInet);
  OpenAndSend(request);
}

void CHalvekHTTPClient::OpenAndSend(const RequestPtr& request) {
  const calvane::WebURL& location = request->info.location;
  if (!request->server) {
    // The location's own port, https included (443 only when it names none).
    request->server = InternetConnectW(request->session, location.GetHost().text(),
                                       static_cast<INTERNET_PORT>(location.GetPort()), TextOrNull(location.GetUser()),
                                       TextOrNull(location.GetPassword()), INTERNET_SERVICE_HTTP, 0, 0);
    if (!request->server) {
      Fail(request);
      return;
    }
  }
  request->handle = HttpOpenRequestW(request->server, VerbText(request->info.verb), location.GetPath().text(), nullptr,
                                     TextOrNull(request->info.referrer), nullptr, OpenFlags(request->info), 1);
  if (!request->handle) {
    Fail(request);
    return;
  }
  if (request->receiveTimeoutMs != kNoReceiveTimeout) {
    const auto timeout = static_cast<DWORD>(request->receiveTimeoutMs);
    InternetSetOptionW(request->handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  }
  for (const BString& line : request->info.extraHeaders)
    HttpAddRequestHeadersW(request->handle, line.text(), static_cast<DWORD>(-1), kAddOrReplace);
  bool sent = false;
  if (request->info.verb == Verb_Post) {
    request->body = text::Utf16ToUtf8(request->info.body.view());
    const auto length = static_cast<DWORD>(request->body.size());
    sent = HttpSendRequestW(request->handle, nullptr, 0, request->body.data(), length);
  } else {
    sent = HttpSendRequestW(request->handle, nullptr, 0, nullptr, 0);
  }
  if (!sent && wininet::GetLastError() != wintypes::ERROR_IO_PENDING) Fail(request);
}

// --- WinInet's notifications ---

void CHalvekHTTPClient::OnInternetStatus(HINTERNET handle, DWORD status, const std::vector<std::uint8_t>& info) {
  const RequestPtr request = FindByHandle(handle);
  if (!request || request->status == HalvekHTTPStatus_Cancelled) return;
  switch (status) {
    case INTERNET_STATUS_CONNECTING_TO_SERVER: SetStatus(*request, HalvekHTTPStatus_Connecting); break;
    case INTERNET_STATUS_CONNECTED_TO_SERVER: SetStatus(*request, HalvekHTTPStatus_Connected); break;
    case INTERNET_STATUS_SENDING_REQUEST: SetStatus(*request, HalvekHTTPStatus_Sending); break;
    case INTERNET_STATUS_REDIRECT: SetStatus(*request, HalvekHTTPStatus_Redirect, LocationOf(info)); break;
    case INTERNET_STATUS_REQUEST_COMPLETE:
      if (info.size() >= sizeof(INTERNET_ASYNC_RESULT)) {
        INTERNET_ASYNC_RESULT result;
        std::memcpy(&result, info.data(), sizeof result);
        OnRequestComplete(request, result.dwError);
      }
      break;
    default: break;
  }
}

void CHalvekHTTPClient::OnRequestComplete(const RequestPtr& request, DWORD error) {
  if (error == static_cast<DWORD>(wintypes::ERROR_INTERNET_CANNOT_CONNECT) &&
      m_Connections.ShouldTryAlternatePath(*request->connection)) {
    RetryOnAlternatePath(request);
  } else if (error != 0) {
    Fail(request);
  } else if (!request->sink) {
    if (request->onHeaders) request->onHeaders(request->id, QueryHeaders(request->handle));
    if (request->removed) return;
    SetStatus(*request, HalvekHTTPStatus_Completed);
    if (!request->removed) EndCompleted(request);
  } else if (request->status == HalvekHTTPStatus_Receiving) {
    if (!ProcessBlock(request)) ReadBody(request);
  } else {
    StartBody(request);
  }
}

// The copy goes out again under the same id, as if it had just been submitted.
void CHalvekHTTPClient::RetryOnAlternatePath(const RequestPtr& request) {
  Remove(*request, false);
  const RequestID next = m_NextId;
  m_NextId = request->id;
  SubmitRequest(kAlternatePathReceiveTimeoutMs, request->info, request->onStatus, request->onHeaders, request->sink);
  m_NextId = next;
}

void CHalvekHTTPClient::StartBody(const RequestPtr& request) {
  SetStatus(*request, HalvekHTTPStatus_Receiving);
  if (request->removed) return;
  const ResponseHeaders headers = QueryHeaders(request->handle);
  if (request->onHeaders) request->onHeaders(request->id, headers);
  if (request->removed) return;
  if (IsCompressed(headers.contentEncoding)) {
    try {
      request->inflater = std::make_unique<BodyInflater>();
    } catch (const std::runtime_error&) {
      Fail(request);
      return;
    }
  }
  request->buffer = std::make_unique<std::array<std::uint8_t, kReadSize>>();
  request->read = INTERNET_BUFFERSA{};
  request->read.lpvBuffer = request->buffer->data();
  request->read.dwBufferLength = kReadSize;
  ReadBody(request);
}

void CHalvekHTTPClient::ReadBody(const RequestPtr& request) {
  while (InternetReadFileExA(request->handle, &request->read, IRF_ASYNC, 1)) {
    if (ProcessBlock(request)) return;
  }
  if (wininet::GetLastError() != wintypes::ERROR_IO_PENDING) Fail(request);
}

bool CHalvekHTTPClient::ProcessBlock(const RequestPtr& request) {
  const std::size_t count = request->read.dwBufferLength;
  if (count == 0) {
    request->inflater.reset();
    SetStatus(*request, HalvekHTTPStatus_Completed);
    if (request->removed) return true;
    request->sink->flush();
    request->sink.reset();
    EndCompleted(request);
    return true;
  }
  std::ostream& sink = *request->sink;
  const std::uint8_t* bytes = request->buffer->data();
  const bool taken = request->inflater
                         ? request->inflater->Inflate(bytes, count, sink) != BodyInflater::Result::Failed
                         : static_cast<bool>(sink.write(reinterpret_cast<const char*>(bytes),
                                                        static_cast<std::streamsize>(count)));
  if (request->removed) return true;  // the sink cancelled it
  if (!taken || !sink.good()) {
    Fail(request);
    return true;
  }
  request->read.dwBufferLength = kReadSize;
  return false;
}

// --- the end of a request ---

void CHalvekHTTPClient::Fail(const RequestPtr& request) {
  SetStatus(*request, HalvekHTTPStatus_Error);
  if (!request->removed) Remove(*request);
}

void CHalvekHTTPClient::EndCompleted(const RequestPtr& request) {
  if (request->connection)
    m_Connections.ReportAlternatePathResult(*request->connection, request->status == HalvekHTTPStatus_Completed);
  Remove(*request);
}

}  // namespace Lumvik::Services::HTTP
