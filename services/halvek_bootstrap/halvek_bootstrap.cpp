/*
 * Posts the three identity values as one form and turns the HTTP client's callbacks into the two
 * script events; static helpers answer questions about connections and a file's age. Start ends
 * the previous exchange, builds the request, checks its location, then submits it or posts a
 * refusal. What follows arrives in OnRequestStatus and OnHeaders, which share m_Status and
 * m_Redirected. m_LiveRequest names the request to cancel, while m_Exchange outdates a refusal,
 * which has no request id.
 */
#include "services/halvek_bootstrap/halvek_bootstrap.h"

#include <chrono>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <vector>

#include "foundation/dispatch/dispatcher.h"
#include "platform/connmgr/connmgr.h"
#include "platform/device/device_path.h"
#include "platform/locale/system_time.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "services/http/wininet_http_client.h"
#include "services/store/persistant_storage_provider.h"
#include "services/time/time_value.h"

namespace Lumvik::Services::HalvekBootstrap {
namespace {

using HTTP::HalvekHTTPStatus;

constexpr const char16_t* kFormContentType = u"Content-Type: application/x-www-form-urlencoded\r\n";
constexpr const char16_t* kClosed = u"Closed";
constexpr std::int32_t kUpdatedAfterMinutes = 60;
constexpr std::size_t kDetailedStatusBytes = 16384;
constexpr auto kConnectBudget = std::chrono::milliseconds(60000);

// Takes every byte and keeps none: the answer's body is read, never used.
class DiscardingBuffer final : public std::streambuf {
 protected:
  // Returning eof would mark the stream bad; not_eof answers something else even when c itself is
  // eof.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  // Claiming the full count keeps the stream good, so the writer sees no failed write.
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

class DiscardingStream final : public std::ostream {
 public:
  // The base is constructed before m_Buffer, so just the address is passed here; std::ostream
  // stores it without using the buffer yet.
  DiscardingStream() : std::ostream(&m_Buffer) {}

 private:
  DiscardingBuffer m_Buffer;
};

// application/x-www-form-urlencoded: the UTF-8 bytes, all but the unreserved ones as %XX.
void AppendFormValue(std::u16string& form, const BString& value) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  // The bytes are taken as unsigned char because a negative one would make byte >> 4 a negative
  // index into kHex. U+00E9 becomes the bytes C3 A9 and goes out as %C3%A9; a blank becomes %20,
  // not '+'.
  for (const unsigned char byte : text::Utf16ToUtf8(value.view())) {
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      form.push_back(byte);
    } else {
      form.append({u'%', kHex[byte >> 4], kHex[byte & 0xF]});
    }
  }
}

// A value that could not be read still sends its name: with all three empty the body is
// "MEID=&MSISDN=&NAI=". The result is pure ASCII, so the client's later UTF-8 conversion gives one
// byte per character.
BString FormBody(const DeviceIdentity& identity) {
  std::u16string form = u"MEID=";
  AppendFormValue(form, identity.meid);
  form += u"&MSISDN=";
  AppendFormValue(form, identity.msisdn);
  form += u"&NAI=";
  AppendFormValue(form, identity.nai);
  return BString(form.data(), static_cast<std::int32_t>(form.size()));
}

// Whether `host` stands in the ';'-separated list (any case, blanks around names ignored).
bool Listed(std::u16string_view list, std::u16string_view host) {
  while (!list.empty()) {
    // Without a ';' find gives npos, which min cuts to the list's length, so the last name needs
    // no separator. In "a.com; b.com" end is 5, six characters are removed, and " b.com" is left
    // for the next round.
    const std::size_t end = std::min(list.find(u';'), list.size());
    std::u16string_view name = list.substr(0, end);
    while (!name.empty() && name.front() == u' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
    if (!name.empty() && text::EqualIgnoringCase(name, host)) return true;
    // For the last name end + 1 is one past the length; remove_prefix with that count would be
    // undefined, hence the min.
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

// The identity goes out encrypted, or in the clear only to a host the settings list.
bool MaySendIdentityTo(const calvane::WebURL& location) {
  // An empty host is refused for both schemes, and any scheme other than these two is refused
  // outright. The setting is looked up just for http, at each Start, and an empty list admits no
  // host.
  const std::int32_t type = location.GetType();
  if (type == calvane::URL::Https) return location.GetHost().length() > 0;
  if (type != calvane::URL::Http || location.GetHost().length() == 0) return false;
  const BString hosts = PersistantStorageProvider().GetStringValue(CHalvekBootstrap::kHttpHostsSetting);
  return Listed(hosts.view(), location.GetHost().view());
}

// The two enumerations number their states differently, so a cast would not do: the client's
// Connecting is 3 and becomes 1, and its Cancelled is 10, which here would mean Disconnected.
// Completed and Redirect don't get here, as OnRequestStatus handles them itself.
HalvekBootstrapStatus ProgressOf(HalvekHTTPStatus status) {
  switch (status) {
    case HTTP::HalvekHTTPStatus_Prewaiting:
    case HTTP::HalvekHTTPStatus_WaitingForConnection: return HalvekBootstrapStatus_Idle;
    case HTTP::HalvekHTTPStatus_Connecting: return HalvekBootstrapStatus_Connecting;
    case HTTP::HalvekHTTPStatus_Connected: return HalvekBootstrapStatus_Connected;
    case HTTP::HalvekHTTPStatus_Sending: return HalvekBootstrapStatus_SendingRequest;
    case HTTP::HalvekHTTPStatus_Receiving: return HalvekBootstrapStatus_ReceiveResponse;
    case HTTP::HalvekHTTPStatus_Error: return HalvekBootstrapStatus_Error;
    case HTTP::HalvekHTTPStatus_Cancelled: return HalvekBootstrapStatus_Closed;
    default: return HalvekBootstrapStatus_Unknown;
  }
}

std::uint64_t FileTimeOf(std::filesystem::file_time_type written) {
  constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
  // The file clock's epoch depends on the standard library, so the time is moved to the system
  // clock, which counts from 1970, before the offset is added.
  const auto sinceEpoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  using FileTimeTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  const auto ticks = std::chrono::duration_cast<FileTimeTicks>(sinceEpoch);
  // One second after 1970 is 10000000 ticks and gives 116444736010000000. For earlier times the
  // negative count wraps in the cast, and the unsigned addition wraps it back to the right sum.
  return kUnixEpochAsFileTime + static_cast<std::uint64_t>(ticks.count());
}

}  // namespace

CHalvekBootstrap::CHalvekBootstrap(Log::IScopedLog* log) : CHalvekBootstrap(log, HTTP::CHalvekHTTPClient::Instance()) {}

// The identity is read once, here, so later exchanges send the same values. One sink serves them
// all, since it keeps nothing between exchanges.
CHalvekBootstrap::CHalvekBootstrap(Log::IScopedLog* log, boost::intrusive_ptr<HTTP::CHalvekHTTPClient> client)
    : m_Client(std::move(client)),
      m_Sink(std::make_shared<DiscardingStream>()),
      m_Identity(ReadDeviceIdentity()),
      m_PostingId(Dispatcher::GetMain().NewId()) {
  // This client is shared by the process, so the logger applies to its other users too; a null log
  // leaves the present logger in place.
  if (log) HTTP::WinInetHTTPClient::Instance()->SetLogger(boost::intrusive_ptr<Log::IScopedLog>(log));
}

// Both the request's callbacks and a posted refusal hold a bare this, so both must be gone before
// the members are. Find may answer null, and then there is no dispatcher left to cancel at.
CHalvekBootstrap::~CHalvekBootstrap() {
  Stop();
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_PostingId);
}

// --- the exchange ---

void CHalvekBootstrap::Start(const BString& location) {
  Stop();
  // Built before the check, so that the parsed location that is checked is the very one that is
  // submitted.
  const HTTP::RequestInfo request = BuildRequest(location);
  m_Redirected = false;
  if (!MaySendIdentityTo(request.location)) {
    RefuseLocation();
    return;
  }
  // The sink is passed although it drops the bytes, because without one the client asks for the
  // headers alone. The receive timeout is taken now; a later SetTimeout does not reach this
  // request.
  m_LiveRequest = m_Client->SubmitRequest(
      m_ReceiveTimeoutMs, request,
      [this](HTTP::RequestID, HalvekHTTPStatus status, const BString& newLocation) {
        OnRequestStatus(status, newLocation);
      },
      [this](HTTP::RequestID, const HTTP::ResponseHeaders& headers) { OnHeaders(headers); }, m_Sink);
}

void CHalvekBootstrap::Stop() {
  // Counted even when no request is live, because a refusal may still be waiting in the
  // dispatcher.
  ++m_Exchange;
  if (m_LiveRequest == HTTP::kNoRequest) return;
  m_Client->CancelRequest(m_LiveRequest);
  m_LiveRequest = HTTP::kNoRequest;
  m_Redirected = false;
  m_Status = HalvekBootstrapStatus_Idle;
}

HTTP::RequestInfo CHalvekBootstrap::BuildRequest(const BString& location) const {
  HTTP::RequestInfo request;
  request.verb = HTTP::Verb_Post;
  request.location = calvane::WebURL(location);
  request.body = FormBody(m_Identity);
  request.userAgent = kUserAgent;
  request.extraHeaders.emplace_back(kFormContentType);  // the client counts the Content-Length
  return request;
}

// Reported as a failed exchange would be, once the caller has returned.
void CHalvekBootstrap::RefuseLocation() {
  // The count is copied into the task. If a first Start is refused at count 1 and Start is called
  // again, the count is 2 when the task runs, and it reports nothing.
  Dispatcher::GetMain().Post(m_PostingId, [this, exchange = m_Exchange] {
    if (exchange == m_Exchange) Report(HalvekBootstrapStatus_Error);
  });
}

void CHalvekBootstrap::Report(HalvekBootstrapStatus status) {
  // Stored before the event, so a handler that asks GetStatus gets the status it was just told.
  m_Status = status;
  OnStatus.Invoke(status);
}

// Completed and Redirect are announced through OnCompletion, the other states through OnStatus.
// After a redirect, progress and errors are swallowed and completion just updates m_Status, so the
// script does not get "Closed" on top of the new location. A second redirect does fire
// OnCompletion again.
void CHalvekBootstrap::OnRequestStatus(HalvekHTTPStatus status, const BString& location) {
  switch (status) {
    case HTTP::HalvekHTTPStatus_Completed:
      m_Status = HalvekBootstrapStatus_Completed;
      if (!m_Redirected) OnCompletion.Invoke(BString(kClosed));
      break;
    case HTTP::HalvekHTTPStatus_Redirect:
      if (location.length() == 0) break;
      // Flag and status are set before the event: a handler that calls Start from it then leaves
      // the new exchange's values standing.
      m_Redirected = true;
      m_Status = HalvekBootstrapStatus_Redirect;
      OnCompletion.Invoke(location);
      break;
    default:
      if (!m_Redirected) Report(ProgressOf(status));
      break;
  }
}

void CHalvekBootstrap::OnHeaders(const HTTP::ResponseHeaders& headers) {
  // Any code but 200 counts, 204 included. The request is not cancelled here, so its later states
  // are still handled.
  if (!m_Redirected && headers.statusCode != 200) Report(HalvekBootstrapStatus_Error);
}

// --- the network questions ---

bool CHalvekBootstrap::IsOnline() {
  std::vector<connmgr::CONNMGR_CONNECTION_DETAILED_STATUS> buffer(kDetailedStatusBytes /
                                                                  sizeof(connmgr::CONNMGR_CONNECTION_DETAILED_STATUS));
  // The size goes in as bytes, rounded down to whole elements. An answer other than S_OK, such as
  // for a buffer too small, counts as offline.
  auto size = static_cast<connmgr::DWORD>(buffer.size() * sizeof buffer[0]);
  if (connmgr::ConnMgrQueryDetailedStatus(buffer.data(), &size) != connmgr::S_OK) return false;
  for (const auto* connection = buffer.data(); connection; connection = connection->pNext) {
    switch (connection->dwType) {
      case connmgr::CM_CONNTYPE_NIC:
      case connmgr::CM_CONNTYPE_BLUETOOTH:
      case connmgr::CM_CONNTYPE_UNIMODEM:
      case connmgr::CM_CONNTYPE_PC:
        // The address count matters because an adapter can be listed without being usable; types
        // not named here, cellular among them, fall to the default.
        if (connection->dwIPAddressCount > 0) return true;
        break;
      default: break;
    }
  }
  return false;
}

// The destination networks in turn, within one time budget for all of them.
HalvekBootstrapStatus CHalvekBootstrap::ConnectToNetwork() {
  using Clock = std::chrono::steady_clock;
  // Each network gets what its predecessors left: if the first takes 45 seconds, the second may
  // wait at most 15000 ms. A steady clock keeps this true when the system time is changed.
  const Clock::time_point deadline = Clock::now() + kConnectBudget;
  for (const connmgr::GUID& network : {connmgr::IID_DestNetInternet, connmgr::IID_DestNetCorp, connmgr::IID_DestNetWAP,
                                       connmgr::IID_DestNetSecureWAP}) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A negative remainder cast to DWORD would turn into a wait of many days.
    if (left.count() <= 0) break;
    connmgr::CONNMGR_CONNECTIONINFO request;
    request.dwParams = connmgr::CONNMGR_PARAM_GUIDDESTNET;
    request.dwFlags = connmgr::CONNMGR_FLAG_PROXY_HTTP | connmgr::CONNMGR_FLAG_PROXY_WAP |
                      connmgr::CONNMGR_FLAG_PROXY_SOCKS4 | connmgr::CONNMGR_FLAG_PROXY_SOCKS5 |
                      connmgr::CONNMGR_FLAG_SUSPEND_AWARE;
    request.dwPriority = connmgr::CONNMGR_PRIORITY_USERINTERACTIVE;
    request.guidDestNet = network;
    connmgr::Handle connection = connmgr::kInvalidConnection;
    connmgr::DWORD status = connmgr::CONNMGR_STATUS_UNKNOWN;
    // S_OK alone is not enough: the handle must be valid and the status connected, otherwise the
    // next network is tried.
    if (connmgr::ConnMgrEstablishConnectionSync(&request, &connection, static_cast<connmgr::DWORD>(left.count()),
                                                &status) == connmgr::S_OK &&
        connection != connmgr::kInvalidConnection && status == connmgr::CONNMGR_STATUS_CONNECTED) {
      return HalvekBootstrapStatus_Connected;
    }
  }
  return HalvekBootstrapStatus_Disconnected;
}

// True means old, not fresh: a difference of exactly 60 minutes is still false. The error_code
// overloads keep a file that vanishes between the two calls from throwing; it gives false. Both
// times are UTC, so the time zone does not shift the difference.
bool CHalvekBootstrap::IsUpdated(const BString& path) {
  const std::optional<std::filesystem::path> file = device::MapPath(path.view());
  std::error_code error;
  if (!file || !std::filesystem::is_regular_file(*file, error)) return false;
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(*file, error);
  if (error) return false;
  winlocale::SYSTEMTIME now{};
  winlocale::GetSystemTime(&now);
  const Time writtenAt = Time::FromFileTime(winlocale::MakeFileTime(FileTimeOf(written)));
  return Time::GetMinutesBetweenTheseTwoTimes(writtenAt, Time(now)) > kUpdatedAfterMinutes;
}

}  // namespace Lumvik::Services::HalvekBootstrap
