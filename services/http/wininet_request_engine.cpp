/*
 * Runs HTTP requests over asynchronous WinInet from one list. A submitted request either waits
 * behind others for its host and port or subscribes to a connection, whose connected status opens
 * the session and sends it. WinInet reports progress on its own threads; those reports are posted
 * to the dispatcher, matched to a request by handle, and lead it through its headers and body to
 * its end, which lets a waiting request start. Callbacks and sinks may cancel the very request
 * they serve, so the body steps check whether it was removed after calling out.
 */
#include "services/http/wininet_request_engine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "foundation/dispatch/dispatcher.h"
#include "foundation/log/credentials.h"
#include "foundation/log/log_stream.h"
#include "foundation/string/formatter.h"
#include "platform/debug/debug_output.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "platform/wintypes/error_codes.h"
#include "services/http/body_inflater.h"
#include "services/http/turn_pacer.h"

namespace Lumvik::Services::HTTP {

using namespace wininet;

// The list shares ownership with whichever step is running, so a request can be off the list and
// still be in use further up the stack. Its handles are not closed by its destruction: Remove has
// to do that.
struct WinInetRequestEngine::Request {
  RequestID id = 0;
  ConnectionPtr connection;
  boost::signals2::scoped_connection connectionSubscription;
  RequestState state = RequestState::WaitingForConnection;
  std::int32_t receiveTimeoutMs = kNoReceiveTimeout;
  RequestInfo info;
  BString locationText;
  // Held by the request because an asynchronous send goes on reading these bytes after the call
  // has returned.
  std::string body;  // the bytes sent
  StateCallback onState;
  HeadersCallback onHeaders;
  Sink sink;
  HINTERNET root = nullptr;
  HINTERNET server = nullptr;
  HINTERNET handle = nullptr;  // the request
  std::int32_t value = 2;
  // Like the buffer it points to, this must stay in place while a read is pending: WinInet fills
  // in both later.
  INTERNET_BUFFERSA read;
  std::vector<std::uint8_t> buffer;
  std::unique_ptr<BodyInflater> inflater;
  std::uint32_t bodyTurn = 0;  // moves on with each turn scheduled and each close of the handles
  TurnPacer turns;
  // LoseConnection sets it too. Cancel and CancelAll pass over such a request, so a final callback
  // that cancels cannot remove it halfway through its ending.
  bool ending = false;           // EndRequest runs for it
  bool onAlternatePath = false;  // the retry of a request that could not connect
  // Tells code that still holds the request after a callback or a sink write that it must stop
  // working on it.
  bool removed = false;          // no longer listed
};

namespace {

constexpr DWORD kHeaderQueryBytes = 4096;
// Bytes of body one turn of the UI thread writes into a sink (inflated
// bodies may go one output window beyond); the rest waits for a later turn,
// which the request's TurnPacer schedules.
constexpr std::size_t kBodySliceBytes = 256 * 1024;

// The engines alive, which WinInet's notifications are posted to.
struct LiveEngines {
  // Engines join and leave the list on their own thread while WinInet's threads walk it.
  std::mutex lock;
  std::vector<WinInetRequestEngine*> engines;
};

// Never destroyed: an engine may end during the process's exit, after the
// static objects made later than this list are gone.
LiveEngines& Live() {
  static LiveEngines& live = *new LiveEngines;
  return live;
}

// RECEIVING_RESPONSE and RESPONSE_RECEIVED are passed on only to be traced: OnInternetStatus has
// no case for them. Redirects are missing here because they depend on the engine's settings (see
// Forwards).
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

// WinInet's thread: copy the notification and hand it to the UI thread (which
// traces it; nothing is written from here).
void OnStatusFromWinInet(HINTERNET handle, std::uintptr_t, DWORD status, void* info, DWORD infoLength) {
  if (debugout::IsOn()) {
    debugout::Write(formatting::Format(u"InternetStatusCallback hi = %i st = %i\n",
                                       reinterpret_cast<std::intptr_t>(handle), static_cast<std::int32_t>(status)));
  }
  const auto* bytes = static_cast<const std::uint8_t*>(info);
  LiveEngines& live = Live();
  // Held until the posting is done. An engine being destroyed needs this lock to leave the list,
  // so it cannot vanish between being found here and being posted to.
  std::lock_guard<std::mutex> lock(live.lock);
  Dispatcher* dispatcher = Dispatcher::Find();
  if (!dispatcher) return;
  // Which engine owns the handle is not known here, since the request lists belong to the UI
  // thread. Each engine that wants the status gets it, and those without the handle drop it in
  // OnInternetStatus.
  for (WinInetRequestEngine* engine : live.engines) {
    if (!engine->Forwards(status)) continue;
    // The information is WinInet's and may be gone by the time the posted call runs. A null
    // pointer gives an empty copy, whatever the length says.
    std::vector<std::uint8_t> copy(bytes, bytes + (info ? infoLength : 0));
    dispatcher->Post(engine->PostingId(), [engine, handle, status, copy = std::move(copy)] {
      engine->OnInternetStatus(handle, status, copy);
    });
  }
}

const char16_t* VerbText(std::int32_t verb) {
  switch (verb) {
    case Verb_Post: return u"POST";
    case Verb_Head: return u"HEAD";
    default: return u"GET";
  }
}

DWORD RequestFlags(const RequestInfo& info) {
  DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
  // Cookies must be asked for: with this flag WinInet neither sends stored cookies nor stores
  // those it receives.
  if (!info.Flag(RequestInfo::Cookies)) flags |= INTERNET_FLAG_NO_COOKIES;
  if (info.location.GetType() == calvane::URL::Https) flags |= INTERNET_FLAG_SECURE;
  if (info.Flag(RequestInfo::KeepConnection)) flags |= INTERNET_FLAG_KEEP_CONNECTION;
  return flags;
}

const char16_t* OrNull(const BString& text) { return text.length() > 0 ? text.text() : nullptr; }

// Clears the sink's state and takes it back to its start. A sink that cannot
// tell its position cannot seek either: it is only cleared, so that it takes
// the next body (a seek it refuses would leave it failed for good).
void Rewind(std::ostream& sink) {
  // Clearing has to come first: tellp answers -1 on a failed stream, which would make a seekable
  // sink look like one that cannot seek.
  sink.clear();
  if (sink.tellp() != std::ostream::pos_type(-1)) sink.seekp(0);
}

// Takes the handle by reference and nulls it, so closing twice does no harm and FindByHandle no
// longer matches it.
void CloseHandle(HINTERNET& handle) {
  if (handle) InternetCloseHandle(handle);
  handle = nullptr;
}

// A location for the log: its credentials and its query (which may carry
// tokens and access codes) are masked only when a line is actually written,
// so requests pay nothing for it while tracing is off.
struct MaskedLocation {
  // Only a reference, so it must not outlive the text; it is made within the Trace call that
  // writes it.
  const BString& text;
};

// The credentials go first: a "?" inside a password must not end the part
// they are looked for in.
Log::LogStream& operator<<(Log::LogStream& stream, const MaskedLocation& location) {
  const BString masked = Log::MaskLocationCredentials(location.text);
  const std::u16string_view text = masked.view();
  const std::size_t query = text.find(u'?');
  if (query == std::u16string_view::npos) return stream << masked;
  // For example, "path?x=1" is logged as "path?***"; the part before the question mark stays
  // readable.
  return stream << BString(text.data(), static_cast<std::int32_t>(query)) << u"?***";
}

// The text of a redirect notification (UTF-16 with its terminator).
BString LocationOf(const std::vector<std::uint8_t>& info) {
  // "/new" with its terminator is 10 bytes, so 5 units, cut back to 4 below. An odd last byte is
  // dropped by the division, and c_str() supplies a terminator if the notification had none.
  std::u16string text(info.size() / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), info.data(), text.size() * sizeof(char16_t));
  text.resize(std::u16string_view(text.c_str()).size());
  return BString(text.data(), static_cast<std::int32_t>(text.size()));
}

// Accepts only text that is a number from end to end and fits 32 bits: "12a", " 12", an empty text
// and "3000000000" all give nothing.
std::optional<std::int32_t> ParseWhole(const BString& text) {
  const std::string digits = text::Utf16ToUtf8(text.view());
  std::int32_t value = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The scheme plays no part, so two locations on the same host and port share one limit even if
// their schemes differ.
bool SameHostAndPort(const RequestInfo& a, const RequestInfo& b) {
  return a.location.GetPort() == b.location.GetPort() &&
         text::EqualIgnoringCase(a.location.GetHost().view(), b.location.GetHost().view());
}

// Takes `bytes` written into a sink off what the turn may still write.
void Spend(std::size_t& room, std::uint64_t bytes) {
  // Clamped because an inflated write may exceed the room: 100 left and 300 written gives 0, where
  // a plain subtraction would wrap round to a huge number.
  room -= static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes));
}

bool HasEnded(RequestState state) {
  return state == RequestState::Completed || state == RequestState::Failed || state == RequestState::Cancelled;
}

}  // namespace

WinInetRequestEngine::WinInetRequestEngine(Policy& policy, Settings settings)
    : m_Policy(policy), m_Settings(settings), m_PostingId(Dispatcher::GetMain().NewId()) {
  // Joins the list last, when the posting id and settings that WinInet's threads read are already
  // set.
  LiveEngines& live = Live();
  std::lock_guard<std::mutex> lock(live.lock);
  live.engines.push_back(this);
}

WinInetRequestEngine::~WinInetRequestEngine() {
  // The order matters. Requests are closed first; leaving the list then stops new postings, and
  // only after that are those already queued cancelled. Cancelling earlier would let a later
  // posting reach an engine that is gone.
  CancelAll();
  LiveEngines& live = Live();
  std::lock_guard<std::mutex> lock(live.lock);
  std::erase(live.engines, this);
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_PostingId);
}

bool WinInetRequestEngine::Forwards(DWORD status) const {
  return Forwarded(status) || (status == INTERNET_STATUS_REDIRECT && m_Settings.reportsRedirects);
}

template <typename... Parts>
void WinInetRequestEngine::Trace(std::int32_t level, const Parts&... parts) {
  // The parts come in by reference and are written only past this test, so the masking of
  // locations costs nothing when the level is off.
  if (!m_Logger || !m_Logger->IsEnabled(level)) return;
  auto stream = m_Logger->CreateStream(level);
  (*stream << ... << parts);
}

void WinInetRequestEngine::SetLogger(boost::intrusive_ptr<Log::IScopedLog> logger) { m_Logger = std::move(logger); }

// --- the request list ---

WinInetRequestEngine::RequestPtr WinInetRequestEngine::Find(RequestID id) const {
  for (const RequestPtr& request : m_Requests)
    if (request->id == id) return request;
  return nullptr;
}

WinInetRequestEngine::RequestPtr WinInetRequestEngine::FindByHandle(HINTERNET handle) const {
  // Requests not yet opened hold null handles, so a null would match the first of them.
  if (!handle) return nullptr;
  for (const RequestPtr& request : m_Requests)
    if (request->handle == handle || request->server == handle || request->root == handle) return request;
  return nullptr;
}

void WinInetRequestEngine::SetState(Request& request, RequestState state, const BString& location) {
  // A redirect is reported but not stored: the request stays in the phase it was in, which later
  // notifications are judged by.
  if (state != RequestState::Redirected) request.state = state;
  if (request.onState) request.onState(request.id, state, location);
}

void WinInetRequestEngine::Activate(Request& request) {
  // Set before subscribing, because OnConnectionStatus opens a session only from this state.
  request.state = RequestState::WaitingForConnection;
  request.connection = m_ConnectionManager.GetConnection();
  // The slot holds the id rather than the request, so it does not keep the request alive, and a
  // status for one no longer listed finds nothing.
  request.connectionSubscription = request.connection->SubscribeStatus(
      [this, id = request.id](ConnectionStatus status) { OnConnectionStatus(id, status); });
}

void WinInetRequestEngine::ActivateNextPrewaiting(const Request& ended) {
  for (const RequestPtr& request : m_Requests) {
    Trace(0, u"List entry: ", request->info.location.GetHost(), u" ", request->info.location.GetPort(), u" ",
          MaskedLocation{request->locationText}, u" status ", static_cast<std::int32_t>(request->state));
    // Takes the first match in list order, so requests for a host start in the order they were
    // queued. One ending starts at most one request, which keeps the number running within the
    // limit. The ended request may still be listed and is passed over.
    if (request.get() == &ended || request->state != RequestState::Prewaiting ||
        !SameHostAndPort(request->info, ended.info))
      continue;
    Trace(0, u"found a matching prewaiting request, activating");
    Activate(*request);
    return;
  }
}

void WinInetRequestEngine::CloseHandles(Request& request, bool rewindSink) {
  ++request.bodyTurn;  // a turn already posted finds nothing to go on with
  request.turns.Stop();
  // Children go before their parents: closing a parent ends the handles made from it, which would
  // then be closed a second time.
  CloseHandle(request.handle);
  CloseHandle(request.server);
  CloseHandle(request.root);
  if (rewindSink && request.sink) Rewind(*request.sink);
}

// The caller must hold its own shared pointer, because leaving the list may drop the last other
// one and the lines after that still use the request.
void WinInetRequestEngine::Remove(Request& request) {
  // A cancelled request leaves its sink as it stands; a failed or retried one has it taken back
  // for another body. A completed body is not affected, as ProcessData has already let go of its
  // sink.
  CloseHandles(request, request.state != RequestState::Cancelled);
  m_Requests.remove_if([&](const RequestPtr& listed) { return listed.get() == &request; });
  request.removed = true;
  request.connectionSubscription.disconnect();
}

// --- submitting and cancelling ---

RequestID WinInetRequestEngine::Submit(const RequestInfo& info, std::int32_t receiveTimeoutMs, StateCallback onState,
                                       HeadersCallback onHeaders, Sink sink) {
  auto request = std::make_shared<Request>();
  request->info = info;
  request->locationText = info.location.ToString();
  request->receiveTimeoutMs = receiveTimeoutMs;
  request->onState = std::move(onState);
  request->onHeaders = std::move(onHeaders);
  request->sink = std::move(sink);
  // Enqueue sets the first state without calling onState, so no callback for it comes from here
  // before the caller has the id.
  Enqueue(request, m_NextId++);
  return request->id;
}

void WinInetRequestEngine::Enqueue(const RequestPtr& request, RequestID id) {
  Trace(0, u"Submitrequest start");
  // Counts each listed request for the host that is not prewaiting, including those still waiting
  // for a connection. With a limit of 2 and 2 such requests, the next one prewaits until one of
  // them ends.
  const auto running = std::count_if(m_Requests.begin(), m_Requests.end(), [&](const RequestPtr& listed) {
    return listed->state != RequestState::Prewaiting && SameHostAndPort(listed->info, request->info);
  });
  Trace(0, u"existingConnectionCount == ", static_cast<std::int64_t>(running));
  request->id = id;
  Trace(0, u"request id ", request->id, u" for ", MaskedLocation{request->locationText});
  Trace(0, u"simultaneous connection limit ", m_PerHostLimit);
  if (running >= m_PerHostLimit) {
    request->state = RequestState::Prewaiting;
    Trace(0, u"prewaiting");
  } else {
    Trace(0, u"pushing connection immediately");
    Activate(*request);
  }
  m_Requests.push_back(request);
}

void WinInetRequestEngine::SetValue(RequestID id, std::int32_t value) {
  if (const RequestPtr request = Find(id)) request->value = value;
}

void WinInetRequestEngine::Cancel(RequestID id) {
  const RequestPtr request = Find(id);
  if (!request || request->ending || HasEnded(request->state)) return;
  Trace(0, u"Found request to cancel, and cancelling it.");
  const bool wasPrewaiting = request->state == RequestState::Prewaiting;
  // Set directly so that no callback is made, and before Remove, which leaves the sink alone only
  // in this state.
  request->state = RequestState::Cancelled;
  Remove(*request);
  // A prewaiting request held no place among the running ones, so cancelling it frees none.
  if (!wasPrewaiting) ActivateNextPrewaiting(*request);
}

void WinInetRequestEngine::CancelAll() {
  // Searches from the start each round, since Remove changes the list. No prewaiting request is
  // activated, as they are being cancelled as well, and those already ending are left to finish by
  // themselves.
  for (;;) {
    const auto idle =
        std::find_if(m_Requests.begin(), m_Requests.end(), [](const RequestPtr& request) { return !request->ending; });
    if (idle == m_Requests.end()) return;
    const RequestPtr request = *idle;
    request->state = RequestState::Cancelled;
    Remove(*request);
  }
}

// --- the connection ---

void WinInetRequestEngine::OnConnectionStatus(RequestID id, ConnectionStatus status) {
  Trace(0, u"ConnectionStatusCallback for ", id, u" status is ", static_cast<std::int32_t>(status));
  const RequestPtr request = Find(id);
  if (!request) return;
  Trace(0, u"Found id");
  // Connected counts only while the request waits for it. Repeated later, it matches none of the
  // branches and changes nothing.
  if (request->state == RequestState::WaitingForConnection && status == ConnectionStatus_Connected) {
    OpenSession(request);
  } else if (status == ConnectionStatus_Connecting) {
    Trace(0, u"status is connecting, so waiting");
    // A body already begun starts over; a sink not yet written to is left as
    // it is (it may not be able to seek).
    const bool rewind = request->state == RequestState::Receiving;
    CloseHandles(*request, rewind);
    // Back to waiting, so the next connected status opens a new session and sends the request
    // again from the start.
    SetState(*request, RequestState::WaitingForConnection);
  } else if (status != ConnectionStatus_Connected) {
    Trace(0, u"disconnected, so returning error");
    LoseConnection(request);
  }
}

void WinInetRequestEngine::OpenSession(const RequestPtr& request) {
  CloseHandle(request->root);
  const BString agent = request->info.AgentOrDefault();
  const calvane::optional<BString> proxy = request->connection->GetProxy();
  // INTERNET_FLAG_ASYNC applies to the handles made from this one: sends and reads may return
  // before they are done and finish with a REQUEST_COMPLETE notification.
  request->root =
      proxy ? InternetOpenW(agent.text(), INTERNET_OPEN_TYPE_PROXY, proxy.value.text(), nullptr, INTERNET_FLAG_ASYNC)
            : InternetOpenW(agent.text(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
  if (!request->root) {
    Trace(0, u"unable to create wininet handle");
    EndWithError(request);
    return;
  }
  // Must come before the other handles are made, because they inherit the callback of their parent
  // when they are created.
  InternetSetStatusCallbackW(request->root, OnStatusFromWinInet);
  SendRequest(request);
}

INTERNET_PORT WinInetRequestEngine::ConnectPort(const calvane::WebURL& location) const {
  // With this setting an https location connects to the standard port even if it names another.
  // SameHostAndPort still goes by the port in the location.
  if (m_Settings.connectsHttpsOn443 && location.GetType() == calvane::URL::Https)
    return static_cast<INTERNET_PORT>(calvane::WebURL::kHttpsPort);
  return static_cast<INTERNET_PORT>(location.GetPort());
}

void WinInetRequestEngine::SendRequest(const RequestPtr& request) {
  Trace(0, u"dispatching request");
  const calvane::WebURL& location = request->info.location;
  if (!request->server) {
    request->server =
        InternetConnectW(request->root, location.GetHost().text(), ConnectPort(location), OrNull(location.GetUser()),
                         OrNull(location.GetPassword()), INTERNET_SERVICE_HTTP, 0, 0);
    if (!request->server) {
      Trace(0, u"unable to create connection handle");
      EndWithError(request);
      return;
    }
  }
  // The last argument is the context. OnStatusFromWinInet ignores its value, but it must not be
  // zero, or WinInet would make no status callbacks for this handle.
  request->handle = HttpOpenRequestW(request->server, VerbText(request->info.verb), location.GetPath().text(), nullptr,
                                     OrNull(request->info.referrer), nullptr, RequestFlags(request->info), 1);
  if (!request->handle) {
    EndWithError(request);
    return;
  }
  if (request->receiveTimeoutMs != kNoReceiveTimeout) {
    const auto timeout = static_cast<DWORD>(request->receiveTimeoutMs);
    InternetSetOptionW(request->handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  }
  // Headers and body must both be in place before Send, which reads the body from the request.
  m_Policy.AddHeaders(request->handle, request->info, request->locationText);
  Trace(0, u"sending httprequest");
  request->body = m_Policy.BodyBytes(request->info);
  if (!Send(*request)) {
    Trace(0, u"unable to send http request, failing");
    EndWithError(request);
  }
}

bool WinInetRequestEngine::Send(Request& request) {
  const auto bodyBytes = static_cast<DWORD>(request.body.size());
  // A false return with ERROR_IO_PENDING is the normal asynchronous case: the send is under way
  // and its outcome arrives in OnRequestComplete. An empty body is passed as null with length 0.
  return HttpSendRequestW(request.handle, nullptr, 0, bodyBytes ? request.body.data() : nullptr, bodyBytes) ||
         wininet::GetLastError() == wintypes::ERROR_IO_PENDING;
}

void WinInetRequestEngine::ResendWithoutClientCertificate(const RequestPtr& request) {
  Trace(0, u"resending without a client certificate");
  InternetSetOptionW(request->handle, wininet::INTERNET_OPTION_SECURITY_SELECT_CLIENT_CERT, nullptr, sizeof(DWORD));
  // The open handle keeps its headers and the request still has its body, so neither is built
  // again.
  if (!Send(*request)) EndWithError(request);
}

// --- WinInet's notifications ---

void WinInetRequestEngine::OnInternetStatus(HINTERNET handle, DWORD status, const std::vector<std::uint8_t>& info) {
  Trace(0, u"Threadsafe internet status callback ", u"hInternet ", reinterpret_cast<std::uintptr_t>(handle),
        u" dwInternetStatus ", status);
  const RequestPtr request = FindByHandle(handle);
  if (!request) {
    Trace(0, u"unable to match to request");
    return;
  }
  Trace(0, u"requestid is ", request->id);
  Trace(0, u"path is ", MaskedLocation{request->locationText});
  switch (status) {
    case INTERNET_STATUS_CONNECTING_TO_SERVER: SetState(*request, RequestState::Connecting); break;
    case INTERNET_STATUS_CONNECTED_TO_SERVER: SetState(*request, RequestState::Connected); break;
    case INTERNET_STATUS_SENDING_REQUEST: SetState(*request, RequestState::Sending); break;
    case INTERNET_STATUS_REDIRECT: SetState(*request, RequestState::Redirected, LocationOf(info)); break;
    case INTERNET_STATUS_CLOSING_CONNECTION:
    case INTERNET_STATUS_HANDLE_CLOSING:
      // A close while the body is arriving is ignored, as data may still be left to read; the
      // reads themselves show the end or an error. Handles closed by the engine are already nulled
      // and do not get this far.
      if (m_Settings.endsWhenConnectionCloses && request->state != RequestState::Receiving) OnClosing(request);
      break;
    case INTERNET_STATUS_REQUEST_COMPLETE:
      // A notification too short to hold a result is ignored. The copy below is needed because the
      // bytes are not an INTERNET_ASYNC_RESULT object.
      if (info.size() >= sizeof(INTERNET_ASYNC_RESULT)) {
        INTERNET_ASYNC_RESULT result;
        std::memcpy(&result, info.data(), sizeof result);
        OnRequestComplete(request, result.dwError);
      }
      break;
    default: break;
  }
}

void WinInetRequestEngine::OnClosing(const RequestPtr& request) {
  Trace(0, u"closing or closed");
  if (!HasEnded(request->state)) {
    Trace(0, u"connection reset");
    request->state = RequestState::Failed;
  }
  EndRequest(request);
}

void WinInetRequestEngine::OnRequestComplete(const RequestPtr& request, DWORD error) {
  if (error != 0) {
    Trace(0, u"async_result error ", error);
    // Only the first attempt may be retried: the copy has onAlternatePath set and fails here
    // instead of looping.
    if (error == static_cast<DWORD>(wintypes::ERROR_INTERNET_CANNOT_CONNECT) && !request->onAlternatePath &&
        m_ConnectionManager.ShouldTryAlternatePath(*request->connection)) {
      RetryOnAlternatePath(request);
    } else if (error == static_cast<DWORD>(wintypes::ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED) &&
               m_Settings.resendsWithoutClientCertificate) {
      ResendWithoutClientCertificate(request);
    } else {
      EndWithError(request);
    }
  } else if (!request->sink) {
    // REQUEST_COMPLETE arrives after the send and again after each read that had to wait, and the
    // state tells them apart: Receiving means a read has finished, otherwise the response is only
    // beginning.
    CompleteHeaderOnly(request);
  } else if (request->state == RequestState::Receiving) {
    ReadBody(request, true);
  } else {
    StartBody(request);
  }
}

void WinInetRequestEngine::CompleteHeaderOnly(const RequestPtr& request) {
  if (request->onHeaders) request->onHeaders(request->id, ReadHeaders(*request));
  // The headers callback may have cancelled the request, which is then already closed and off the
  // list.
  if (request->removed) return;
  Trace(0, u"status::completed for headeronly");
  // Must be set before EndRequest, which turns any other state into Failed.
  request->state = RequestState::Completed;
  CloseHandle(request->handle);
  EndRequest(request);
}

// A copy goes out again under the same id, as if it had just been submitted;
// a copy that cannot connect either fails.
void WinInetRequestEngine::RetryOnAlternatePath(const RequestPtr& request) {
  Trace(0, u"attemping alternate path");
  // Comes before the copy is queued: it frees the place under the host's limit, rewinds the sink
  // for the new body and leaves the id to the copy alone.
  Remove(*request);
  auto retry = std::make_shared<Request>();
  retry->info = request->info;
  retry->locationText = request->locationText;
  retry->receiveTimeoutMs = m_Settings.alternatePathReceiveTimeoutMs;
  retry->onState = request->onState;
  retry->onHeaders = request->onHeaders;
  retry->sink = request->sink;
  retry->onAlternatePath = true;
  Enqueue(retry, request->id);
}

// --- the body ---

void WinInetRequestEngine::StartBody(const RequestPtr& request) {
  // Receiving has to be set before the first read, so that the next REQUEST_COMPLETE is taken for
  // a read and a closing connection no longer fails the request. This callback and the one for the
  // headers may each cancel, hence two checks.
  SetState(*request, RequestState::Receiving);
  if (request->removed) return;
  const ResponseHeaders headers = ReadHeaders(*request);
  if (request->onHeaders) request->onHeaders(request->id, headers);
  if (request->removed) return;
  m_Policy.KeepFromHeaders(request->locationText, headers);
  if (!StartInflating(request, headers)) return;
  request->buffer.assign(m_Settings.readSize, 0);
  request->read = INTERNET_BUFFERSA{};
  // The read structure keeps this address, so the buffer must not be resized while the body is
  // being read.
  request->read.lpvBuffer = request->buffer.data();
  ReadBody(request, false);
}

// False when the inflater could not start, which fails the request.
bool WinInetRequestEngine::StartInflating(const RequestPtr& request, const ResponseHeaders& headers) {
  // A request that started over may still have the inflater of its first attempt. Left there, it
  // would be applied to the new body even if that one is not compressed.
  KeepInflater(*request);
  if (!headers.contentEncoding || !m_Policy.Inflates(headers.contentEncoding.value)) return true;
  Trace(0, u"Content Encoding : ", headers.contentEncoding.value);
  try {
    request->inflater = TakeInflater();
  } catch (const std::runtime_error&) {
    EndWithError(request);
    return false;
  }
  return true;
}

std::unique_ptr<BodyInflater> WinInetRequestEngine::TakeInflater() {
  // A spare that cannot be reset is thrown away and a new one made. Moving it out leaves the slot
  // empty, so two requests never share one.
  if (m_SpareInflater && m_SpareInflater->Reset()) return std::move(m_SpareInflater);
  m_SpareInflater.reset();
  return std::make_unique<BodyInflater>();
}

void WinInetRequestEngine::KeepInflater(Request& request) {
  // There is room for one spare, so a newer one replaces it.
  if (request.inflater) m_SpareInflater = std::move(request.inflater);
}

// One turn: takes what the last read gave (`readDone`) and reads on, while
// reads answer at once, until the body ends, a read has to wait for the
// network, or the turn's slice is written.
void WinInetRequestEngine::ReadBody(const RequestPtr& request, bool readDone) {
  std::size_t room = kBodySliceBytes;
  if (readDone && ProcessData(request, room)) return;
  for (;;) {
    // With full 576-byte reads of plain data, 455 reads leave 64 of the 262144 bytes and the 456th
    // brings the room to 0, so the turn ends there.
    if (room == 0) {
      ScheduleNextTurn(request);
      return;
    }
    // Input left from the last read is used up before another read, to keep the output in order. A
    // turn that stopped in the middle of it resumes here.
    if (request->inflater && request->inflater->HasInput()) {
      if (Settle(request, TakeRest(*request, room))) return;
      continue;
    }
    // WinInet replaces this length with the number of bytes read, so the capacity has to be set
    // again before each read.
    request->read.dwBufferLength = static_cast<DWORD>(m_Settings.readSize);
    if (!InternetReadFileExA(request->handle, &request->read, IRF_ASYNC, 1)) break;
    if (ProcessData(request, room)) return;
  }
  // Pending means that ReadBody is entered again with readDone set when the data arrives. The
  // error must be read straight after the failed call, before another call can change it.
  if (wininet::GetLastError() != wintypes::ERROR_IO_PENDING) EndWithError(request);
}

void WinInetRequestEngine::ScheduleNextTurn(const RequestPtr& request) {
  Dispatcher* dispatcher = Dispatcher::Find();
  if (!dispatcher) {  // the UI thread's queue has gone: the shell is ending
    EndWithError(request);
    return;
  }
  // Makes turns posted earlier void. If this is turn 4 and CloseHandles then moves bodyTurn to 5,
  // the posted call compares 4 with 5 and does nothing.
  const std::uint32_t turn = ++request->bodyTurn;
  // The weak pointer keeps a queued turn from holding a removed request alive. The engine's
  // posting id lets its destructor cancel the turn, which makes capturing this possible.
  request->turns.Schedule(*dispatcher, m_PostingId, [this, weak = std::weak_ptr<Request>(request), turn] {
    const RequestPtr waiting = weak.lock();
    if (waiting && !waiting->removed && waiting->bodyTurn == turn) ReadBody(waiting, false);
  });
}

// True means the request is over, finished, failed or cancelled, and the caller must not touch its
// body again.
bool WinInetRequestEngine::ProcessData(const RequestPtr& request, std::size_t& room) {
  const std::size_t count = request->read.dwBufferLength;
  // A successful read of no bytes is how WinInet marks the end of the body.
  if (count == 0) {
    KeepInflater(*request);
    Trace(0, u"status::completed");
    request->state = RequestState::Completed;
    request->sink->flush();
    // Flushed, then let go before EndRequest, so that the rewind in Remove cannot reach a finished
    // body.
    request->sink.reset();
    CloseHandle(request->handle);
    EndRequest(request);
    return true;
  }
  return Settle(request, TakeData(*request, count, room));
}

bool WinInetRequestEngine::Settle(const RequestPtr& request, bool taken) {
  // Checked before the result: a sink that cancels may also report failure, and a removed request
  // must not be ended a second time.
  if (request->removed) return true;  // the sink cancelled it
  if (taken) return false;
  EndWithError(request);
  return true;
}

// Writes (or inflates) the bytes just read into the sink; false when it failed.
bool WinInetRequestEngine::TakeData(Request& request, std::size_t count, std::size_t& room) {
  std::ostream& sink = *request.sink;
  if (!request.inflater) {
    sink.write(reinterpret_cast<const char*>(request.buffer.data()), static_cast<std::streamsize>(count));
    Spend(room, count);
    return sink.good();
  }
  const std::uint64_t before = request.inflater->Produced();
  const auto result = request.inflater->Inflate(request.buffer.data(), count, sink, room);
  // Room is spent on output, not on input: if Produced goes from 1000 to 33768, it costs 32768
  // bytes, however few compressed bytes were read.
  Spend(room, request.inflater->Produced() - before);
  if (result == BodyInflater::Result::InflatedAfterWorkaround)
    Trace(0, u"Working around server bugs in deflate encoding");
  return result != BodyInflater::Result::Failed && sink.good();
}

// Inflates more of the last read, which gave more than one slice.
bool WinInetRequestEngine::TakeRest(Request& request, std::size_t& room) {
  const std::uint64_t before = request.inflater->Produced();
  const auto result = request.inflater->Continue(*request.sink, room);
  Spend(room, request.inflater->Produced() - before);
  return result != BodyInflater::Result::Failed && request.sink->good();
}

ResponseHeaders WinInetRequestEngine::ReadHeaders(Request& request) {
  std::array<char16_t, kHeaderQueryBytes / sizeof(char16_t)> buffer;
  auto query = [&](DWORD level) -> calvane::optional<BString> {
    // Set anew for each query, because the call overwrites it. A header that is absent or longer
    // than the buffer comes back empty.
    DWORD length = kHeaderQueryBytes;
    if (!HttpQueryInfoW(request.handle, level, buffer.data(), &length, nullptr)) return {};
    // The length is in bytes and leaves out the terminator: a status code of "200" gives 6, so 3
    // units.
    return BString(buffer.data(), static_cast<std::int32_t>(length / sizeof(char16_t)));
  };
  ResponseHeaders headers;
  const auto code = query(HTTP_QUERY_STATUS_CODE);
  // Without a status code the other headers are not asked for, and the result keeps its default
  // values.
  if (!code) return headers;
  const std::optional<std::int32_t> status = ParseWhole(code.value);
  if (status && *status >= 0 && *status <= 0xFFFF) headers.statusCode = static_cast<std::uint16_t>(*status);
  Trace(0, u"Status code: ", headers.statusCode);
  headers.contentType = query(HTTP_QUERY_CONTENT_TYPE);
  if (const auto length = query(HTTP_QUERY_CONTENT_LENGTH)) {
    // A length that does not fit 32 bits or is not a plain number leaves contentLength unset.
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

// --- the end of a request ---

void WinInetRequestEngine::EndWithError(const RequestPtr& request) {
  request->state = RequestState::Failed;
  EndRequest(request);
}

// Reports the final state once, tells the connection manager how it went,
// lets the next request for the host run, and removes the request.
void WinInetRequestEngine::EndRequest(const RequestPtr& request) {
  Trace(0, u"endrequest+ for ", request->id);
  // From here to the end a cancel has no effect on this request, so the final callback may cancel
  // freely without it being removed under this method.
  request->ending = true;
  const bool completed = request->state == RequestState::Completed;
  if (completed) {
    Trace(0, u"dispatching completion");
  } else {
    // Whatever phase it was in, a request that did not complete is reported as failed.
    request->state = RequestState::Failed;
    Trace(2, u"premature end, dispatching error");
  }
  if (request->onState) request->onState(request->id, request->state, {});
  Trace(0, completed ? u"completed" : u"didnt complete");
  if (request->connection) m_ConnectionManager.ReportAlternatePathResult(*request->connection, completed);
  Trace(0, u"Activating next request ", request->info.location.GetHost(), u" ", request->info.location.GetPort());
  Trace(0, u"length of tostring: ", request->locationText.length());
  // Comes after the final callback on purpose of order: a request submitted from that callback
  // still counts this one as running and may prewait, and this call can then start it.
  ActivateNextPrewaiting(*request);
  request->ending = false;
  Remove(*request);
}

// A connection that went away fails its request without a verdict on the path.
void WinInetRequestEngine::LoseConnection(const RequestPtr& request) {
  // The same guard as in EndRequest: the callback below may cancel requests, and this one must
  // stay listed until Remove.
  request->ending = true;
  SetState(*request, RequestState::Failed);
  ActivateNextPrewaiting(*request);
  request->ending = false;
  Remove(*request);
}

}  // namespace Lumvik::Services::HTTP
