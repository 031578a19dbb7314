/*
 * Adapts the shared WinInet request engine to the bootstrap's rules. Submissions and cancellations
 * pass straight to the engine, whose states are translated to this client's numbers on the way
 * back; in between, the engine calls the Policy overrides for headers, body bytes and the
 * inflating decision.
 */
#include "services/halvek_bootstrap/halvek_http_client.h"

#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace Lumvik::Services::HTTP {

using namespace wininet;

namespace {

// Together the flags replace a header that is already there and add one that is not, so of two
// extra lines with the same name the later wins.
constexpr DWORD kAddOrReplace = HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE;

// Without a default, a compiler that warns about unhandled enumerators points out a state added
// later; a value outside the enumeration ends as Error.
HalvekHTTPStatus StatusOf(RequestState state) {
  switch (state) {
    case RequestState::Prewaiting: return HalvekHTTPStatus_Prewaiting;
    case RequestState::WaitingForConnection: return HalvekHTTPStatus_WaitingForConnection;
    case RequestState::Connecting: return HalvekHTTPStatus_Connecting;
    case RequestState::Connected: return HalvekHTTPStatus_Connected;
    case RequestState::Sending: return HalvekHTTPStatus_Sending;
    case RequestState::Receiving: return HalvekHTTPStatus_Receiving;
    case RequestState::Completed: return HalvekHTTPStatus_Completed;
    case RequestState::Failed: return HalvekHTTPStatus_Error;
    case RequestState::Cancelled: return HalvekHTTPStatus_Cancelled;
    case RequestState::Redirected: return HalvekHTTPStatus_Redirect;
  }
  return HalvekHTTPStatus_Error;
}

}  // namespace

boost::intrusive_ptr<CHalvekHTTPClient> CHalvekHTTPClient::Instance() {
  // Initialization of a local static runs once even with several threads, and its reference keeps
  // the count above zero until exit.
  static const boost::intrusive_ptr<CHalvekHTTPClient> instance(new CHalvekHTTPClient);
  return instance;
}

CHalvekHTTPClient::CHalvekHTTPClient()
    : m_Engine(*this, {.readSize = kReadSize,
                       .alternatePathReceiveTimeoutMs = kAlternatePathReceiveTimeoutMs,
                       .reportsRedirects = true,
                       .endsWhenConnectionCloses = false,
                       .resendsWithoutClientCertificate = true,
                       .connectsHttpsOn443 = true}) {}

RequestID CHalvekHTTPClient::SubmitRequest(std::int32_t receiveTimeoutMs, const RequestInfo& request,
                                           StatusCallback onStatus, HeadersCallback onHeaders, Sink sink) {
  // Left empty when onStatus is empty: a wrapper around an empty std::function would throw when
  // called.
  WinInetRequestEngine::StateCallback onState;
  if (onStatus) {
    onState = [onStatus = std::move(onStatus)](RequestID id, RequestState state, const BString& location) {
      onStatus(id, StatusOf(state), location);
    };
  }
  return m_Engine.Submit(request, receiveTimeoutMs, std::move(onState), std::move(onHeaders), std::move(sink));
}

void CHalvekHTTPClient::CancelRequest(RequestID id) { m_Engine.Cancel(id); }

void CHalvekHTTPClient::AddHeaders(HINTERNET handle, const RequestInfo& request, const BString&) {
  // A length of -1 lets WinInet measure the null-terminated line. The result is ignored, so a
  // refused line is left out and the request goes on.
  for (const BString& line : request.extraHeaders)
    HttpAddRequestHeadersW(handle, line.text(), static_cast<DWORD>(-1), kAddOrReplace);
}

std::string CHalvekHTTPClient::BodyBytes(const RequestInfo& request) const {
  // A body set on any other verb is not sent.
  if (request.verb != Verb_Post) return {};
  return text::Utf16ToUtf8(request.body.view());
}

bool CHalvekHTTPClient::Inflates(const BString& encoding) const {
  // The whole value is compared: "GZIP" matches, while "x-gzip" or a list such as "gzip, br" does
  // not and passes as received.
  return text::EqualIgnoringCase(encoding.view(), u"zlib") || text::EqualIgnoringCase(encoding.view(), u"gzip");
}

}  // namespace Lumvik::Services::HTTP
