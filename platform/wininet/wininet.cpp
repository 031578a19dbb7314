/*
 * Serves WinInet's asynchronous HTTP calls with libcurl. The public functions run on the caller's
 * thread: they look handles up in one table under one lock and queue commands for a worker thread.
 * The worker drives curl's multi handle, whose callbacks fill the Transfer that a request shares
 * with it. Results go to the client's status callback, called with the lock released; a send, or a
 * read that finds no data yet, answers ERROR_IO_PENDING meanwhile. Handles form a tree of root,
 * connection and request, and the callback must be set on the root before a send, which copies it.
 */
#include "platform/wininet/wininet.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/stand_in/stand_in.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "platform/wininet/client_certificate.h"
#include "platform/wininet/curl_library.h"
#include "platform/wininet/response_head.h"
#include "platform/wininet/test_control.h"
#include "platform/wintypes/error_codes.h"

namespace wininet {
namespace {

// Kept per thread, so a failure on one thread does not hide that of another. A call that succeeds
// leaves the old value standing.
thread_local DWORD lastError = 0;

// Also the way out of calls that were merely started: false with ERROR_IO_PENDING means that the
// answer comes by callback.
bool Fail(DWORD error) {
  lastError = error;
  return false;
}

std::nullptr_t FailNull(DWORD error) {
  lastError = error;
  return nullptr;
}

// Body bytes held for the reader before the transfer pauses.
constexpr std::size_t kPauseAt = 256 * 1024;
// Serves as curl's limit and as the limit for the redirects EndHead reports, so the two agree: the
// tenth is reported, the eleventh ends the transfer.
constexpr long kMaxRedirects = 10;

std::string Utf8(const char16_t* text) { return text ? text::Utf16ToUtf8(text) : std::string(); }

// One sent request from HttpSendRequestW to its close. Guarded by the state's
// lock, apart from the curl handles, which only the worker touches.
struct Transfer {
  // These three are copied at the send, so a notice needs no look-up in the handle table, from
  // which the request may be gone by then.
  std::uintptr_t handle = 0;
  std::uintptr_t context = 0;
  INTERNET_STATUS_CALLBACK callback = nullptr;

  CURL* easy = nullptr;
  // curl keeps pointers to both lists and to the bytes of postFields without copying them. They
  // must stay unchanged until CleanUp has ended the easy handle.
  curl_slist* headerList = nullptr;
  curl_slist* connectTo = nullptr;
  std::string postFields;
  bool withoutClientCertificate = false;  // a server's request for one is answered with none
  detail::ClientCertificateWatch certificateRequests;

  ResponseHead head;
  bool connectingReported = false;
  bool connectedReported = false;
  // Set when the send is answered, well or badly. Queries and reads are refused before that, and
  // header lines that come later no longer change the head.
  bool headersDone = false;
  int redirects = 0;
  // No more data will come and `error` is final. Bytes in `received` can still be read.
  bool finished = false;
  bool paused = false;
  // The request's handle was closed, or the request was sent again. curl's callbacks then make no
  // more notices and end the transfer.
  bool closed = false;
  DWORD error = 0;
  std::string received;
  // The unread bytes are those of `received` from this offset on, so the difference of the two
  // sizes is what a reader can still take.
  std::size_t readOffset = 0;
  // The reader's own structure, kept by address. The caller must keep it and its buffer alive
  // until the read completes or the handle is closed.
  INTERNET_BUFFERSA* pendingRead = nullptr;
};

struct Root {
  std::string agent;
  std::string proxy;  // empty: direct
  INTERNET_STATUS_CALLBACK callback = nullptr;
};

struct Connection {
  std::uintptr_t root = 0;
  std::string host, user, password;
  INTERNET_PORT port = 0;
};

struct Request {
  std::uintptr_t connection = 0;
  std::uintptr_t context = 0;
  std::string verb, object, referrer;
  DWORD flags = 0;
  long receiveTimeoutMs = 0;
  bool withoutClientCertificate = false;
  std::vector<std::string> headers;  // "Name: value"
  // Null until a send. The command queue and the worker share ownership, so closing the handle
  // does not free a transfer that curl still uses.
  std::shared_ptr<Transfer> transfer;
};

struct HandleRecord {
  // 0 for a root. Handle numbers start at 1, so 0 names no handle.
  std::uintptr_t parent = 0;
  std::variant<Root, Connection, Request> object;
};

// What the worker is asked to do with a transfer.
struct Command {
  enum Kind { Start, Remove, Resume } kind;
  std::shared_ptr<Transfer> transfer;
};

// The test face's settings.
struct Settings {
  std::vector<std::string> connectTo;  // "host:port:127.0.0.1:loopbackPort"
  std::string caFile;
};

struct Layer {
  std::map<std::uintptr_t, HandleRecord> handles;
  // Insert counts this up and a close gives no number back, so a stale handle fails its look-up
  // instead of reaching a newer object.
  std::uintptr_t nextHandle = 1;
  std::deque<Command> commands;
  CURLM* multi = nullptr;
  CURLSH* cookies = nullptr;
  std::thread worker;
  bool workerRunning = false;
  // The worker runs no transfer and waits on `idle` for a command; while it
  // runs any it waits in curl's poll, which curl's wake-up cuts short.
  bool workerIdle = false;
  std::condition_variable idle;
  int runningTransfers = 0;
};

using State = stand_in::StandIn<Settings, Layer>;
State& Wininet() { return stand_in::Everlasting<State>(); }

// A callback to make once the lock is released.
struct Notice {
  INTERNET_STATUS_CALLBACK callback;
  std::uintptr_t handle, context;
  DWORD status;
  bool hasResult = false;
  INTERNET_ASYNC_RESULT result{};
  std::u16string location{};  // INTERNET_STATUS_REDIRECT's information
};
using Notices = std::vector<Notice>;

// Called without the lock held, so that a callback may call back into the layer, for example to
// read or to close its handle.
void Fire(Notices& notices) {
  for (Notice& notice : notices) {
    if (!notice.callback) continue;
    void* info = nullptr;
    DWORD length = 0;
    if (notice.hasResult) {
      // The information points into the notice itself, so it is valid only while the callback
      // runs.
      info = &notice.result;
      length = sizeof notice.result;
    } else if (notice.status == INTERNET_STATUS_REDIRECT) {
      info = notice.location.data();
      // In bytes and with the closing zero: a location of 20 characters is given as 42.
      length = static_cast<DWORD>((notice.location.size() + 1) * sizeof(char16_t));
    }
    notice.callback(reinterpret_cast<HINTERNET>(notice.handle), notice.context, notice.status, info, length);
  }
}

// The worker's notices of its current round (null on other threads). The
// worker fires them once the round is over, so that a response that arrived
// whole reaches the reader at once, with its end, instead of piece by piece.
thread_local Notices* roundNotices = nullptr;

// From curl's callbacks: made now, or at the end of the worker's round.
void Deliver(Notices& notices) {
  if (!roundNotices) {
    Fire(notices);
    return;
  }
  roundNotices->insert(roundNotices->end(), notices.begin(), notices.end());
}

void Notify(Notices& notices, const Transfer& transfer, DWORD status) {
  notices.push_back({transfer.callback, transfer.handle, transfer.context, status});
}

void NotifyComplete(Notices& notices, const Transfer& transfer, DWORD error) {
  Notice notice{transfer.callback, transfer.handle, transfer.context, INTERNET_STATUS_REQUEST_COMPLETE, true};
  notice.result.dwResult = error == 0 ? 1 : 0;
  notice.result.dwError = error;
  notices.push_back(notice);
}

DWORD ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_COULDNT_CONNECT: return wintypes::ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return wintypes::ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_OPERATION_TIMEDOUT: return wintypes::ERROR_INTERNET_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return wintypes::ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_TOO_MANY_REDIRECTS:
    // The first URL is http or https, so this code comes from a redirect to a protocol that
    // SetUpEasy leaves out, such as from https to http.
    case CURLE_UNSUPPORTED_PROTOCOL: return wintypes::ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return wintypes::ERROR_HTTP_INVALID_SERVER_RESPONSE;
    // Also covers connections lost in mid-body and transfers that a callback ended.
    default: return wintypes::ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

// Null both for an unknown handle and for one of another kind, so callers test the two in one
// step. The pointer leads into a map node: it holds until that handle is erased, whatever else is
// inserted, and is to be used under the lock.
template <typename T>
T* Find(Layer& layer, HINTERNET handle) {
  const auto found = layer.handles.find(reinterpret_cast<std::uintptr_t>(handle));
  return found == layer.handles.end() ? nullptr : std::get_if<T>(&found->second.object);
}

Root* RootOf(Layer& layer, const Request& request) {
  Connection* connection = Find<Connection>(layer, reinterpret_cast<HINTERNET>(request.connection));
  return connection ? Find<Root>(layer, reinterpret_cast<HINTERNET>(connection->root)) : nullptr;
}

// Copies what is buffered into the reader's buffer; true when it took any.
bool CopyReceived(Transfer& transfer, INTERNET_BUFFERSA& buffers) {
  // dwBufferLength is the room on the way in and the count on the way out. With 300 bytes unread
  // and room for 200, the first call gives 200 and the second 100. When nothing is buffered the
  // structure is left as it was.
  const std::size_t available = transfer.received.size() - transfer.readOffset;
  if (available == 0) return false;
  const std::size_t count = std::min<std::size_t>(available, buffers.dwBufferLength);
  std::memcpy(buffers.lpvBuffer, transfer.received.data() + transfer.readOffset, count);
  buffers.dwBufferLength = static_cast<DWORD>(count);
  transfer.readOffset += count;
  // The space is reclaimed only once everything is read, so that many small reads do not each move
  // the rest of the buffer.
  if (transfer.readOffset == transfer.received.size()) {
    transfer.received.clear();
    transfer.readOffset = 0;
  }
  return true;
}

// The send has its answer: the head is complete or the transfer failed first.
void CompleteSend(Notices& notices, Transfer& transfer, DWORD error) {
  // Must be set before the notices go out: a client that gets them may at once query the head or
  // read, and both are refused until this is true.
  transfer.headersDone = true;
  if (error == 0) {
    Notify(notices, transfer, INTERNET_STATUS_RECEIVING_RESPONSE);
    Notify(notices, transfer, INTERNET_STATUS_RESPONSE_RECEIVED);
  }
  NotifyComplete(notices, transfer, error);
}

// --- curl's callbacks, on the worker thread without the lock ---

int OnSocketOpened(void* user, curl_socket_t, curlsocktype) {
  auto& transfer = *static_cast<Transfer*>(user);
  Notices notices;
  {
    auto access = Wininet().Lock();
    // One request may open several sockets, for several addresses of a host or for a redirect to
    // another host; the client hears of the first one only.
    if (!transfer.closed && !transfer.connectingReported) {
      transfer.connectingReported = true;
      Notify(notices, transfer, INTERNET_STATUS_CONNECTING_TO_SERVER);
    }
  }
  Deliver(notices);
  return CURL_SOCKOPT_OK;
}

// A server that asked for a client certificate the request did not waive:
// the send ends here, before the request goes out.
bool CertificateNeeded(const Transfer& transfer) {
  return transfer.certificateRequests.asked && !transfer.withoutClientCertificate;
}

int OnConnected(void* user, char*, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  // The abort comes back to Finish as an error code of curl's, which Finish replaces with
  // ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED.
  if (CertificateNeeded(transfer)) return CURL_PREREQFUNC_ABORT;
  Notices notices;
  {
    auto access = Wininet().Lock();
    if (!transfer.closed && !transfer.connectedReported) {
      // A connection that curl reuses opens no socket, so OnSocketOpened did not run. The missing
      // notice is made up here to keep the order connecting, connected, sending.
      if (!transfer.connectingReported) Notify(notices, transfer, INTERNET_STATUS_CONNECTING_TO_SERVER);
      transfer.connectingReported = transfer.connectedReported = true;
      Notify(notices, transfer, INTERNET_STATUS_CONNECTED_TO_SERVER);
      Notify(notices, transfer, INTERNET_STATUS_SENDING_REQUEST);
    }
  }
  Deliver(notices);
  return CURL_PREREQFUNC_OK;
}

bool IsFollowedRedirect(int statusCode) {
  return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

// The absolute http or https location a redirect head names, or nothing
// (curl will not follow it).
std::optional<std::string> RedirectTarget(CURL* easy, const ResponseHead& head) {
  const std::optional<std::string> location = head.Find("Location");
  const char* current = nullptr;
  if (!location || Curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || !current) return {};
  CURLU* url = Curl().url();
  std::optional<std::string> target;
  char* scheme = nullptr;
  char* text = nullptr;
  if (Curl().url_set(url, CURLUPART_URL, current, 0) == CURLUE_OK &&
      Curl().url_set(url, CURLUPART_URL, location->c_str(), 0) == CURLUE_OK &&
      Curl().url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      (std::string_view(scheme) == "http" || std::string_view(scheme) == "https") &&
      Curl().url_get(url, CURLUPART_URL, &text, CURLU_NO_DEFAULT_PORT) == CURLUE_OK) {
    target = text;
  }
  // Both strings are still null when the chain above stopped early, which curl_free accepts.
  Curl().free(scheme);
  Curl().free(text);
  Curl().url_cleanup(url);
  return target;
}

// The end of a head: a redirect that curl follows is reported.
void EndHead(Notices& notices, Transfer& transfer) {
  // Heads without a redirect, interim ones included, end here without a notice.
  if (!IsFollowedRedirect(transfer.head.StatusCode()) || transfer.redirects >= kMaxRedirects) return;
  const std::optional<std::string> target = RedirectTarget(transfer.easy, transfer.head);
  if (!target) return;
  ++transfer.redirects;
  Notify(notices, transfer, INTERNET_STATUS_REDIRECT);
  notices.back().location = text::Utf8ToUtf16(*target);
}

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  Notices notices;
  {
    auto access = Wininet().Lock();
    // Any return other than the line's size makes curl end the transfer, which is what a closed
    // handle needs.
    if (transfer.closed) return 0;
    // Lines after the send was answered are trailers that follow a chunked body. They are
    // accepted, so that curl goes on, but must not alter a head the client may be reading.
    if (transfer.headersDone) return line.size();
    transfer.head.AddLine(line);
    // The send is not completed here, because another head may follow an interim or redirect
    // response. The first body bytes complete it in OnBody, or the end of the transfer in Finish.
    if (line == "\r\n" || line == "\n") EndHead(notices, transfer);
  }
  Deliver(notices);
  return line.size();
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  Notices notices;
  {
    auto access = Wininet().Lock();
    if (transfer.closed) return 0;
    // The first body bytes show that this head is the final one, since curl does not hand over the
    // body of a redirect it follows.
    if (!transfer.headersDone) CompleteSend(notices, transfer, 0);
    // The test comes before the append, so the buffer can pass the limit by one piece: 262,143
    // unread bytes and a piece of 16,384 make 278,527. With a read waiting there is no pause, as
    // the piece can be handed on at once.
    if (!transfer.pendingRead && transfer.received.size() - transfer.readOffset >= kPauseAt) {
      transfer.paused = true;
      // curl keeps this piece and offers it again after the Resume command, so it must not be
      // appended here. No notice is lost: the call that completes the send finds an empty buffer
      // and does not get this far.
      return CURL_WRITEFUNC_PAUSE;
    }
    transfer.received.append(data, length);
    // A read waits only while the buffer is empty, so it is answered with the first bytes to
    // arrive, even if they fill just a part of its buffer. A reader with room for 4,096 takes that
    // much of a 16,384-byte piece and the other 12,288 stay for later reads.
    if (transfer.pendingRead && CopyReceived(transfer, *transfer.pendingRead)) {
      transfer.pendingRead = nullptr;
      NotifyComplete(notices, transfer, 0);
    }
  }
  Deliver(notices);
  return length;
}

// The transfer is over (`code` says how); runs on the worker.
void Finish(Transfer& transfer, CURLcode code) {
  Notices notices;
  {
    auto access = Wininet().Lock();
    // Whoever closed the transfer has already dealt with the client, so nothing more is reported
    // for it.
    if (transfer.closed) return;
    transfer.finished = true;
    transfer.error = CertificateNeeded(transfer) ? wintypes::ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED : ErrorOf(code);
    // No body bytes came: a HEAD request, an empty answer, or a failure before the response. The
    // send is still unanswered and gets its answer now.
    if (!transfer.headersDone) {
      CompleteSend(notices, transfer, transfer.error);
    } else if (transfer.pendingRead) {
      // A successful read of zero bytes is how the reader learns that the body is over.
      if (transfer.error == 0) transfer.pendingRead->dwBufferLength = 0;
      transfer.pendingRead = nullptr;
      NotifyComplete(notices, transfer, transfer.error);
    }
    // A request that needs a client certificate stays open to be sent again.
    if (transfer.error != static_cast<DWORD>(wintypes::ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED))
      Notify(notices, transfer, INTERNET_STATUS_CLOSING_CONNECTION);
  }
  Deliver(notices);
}

// --- the worker ---

void SetUpEasy(Transfer& transfer, const Request& request, const Connection& connection, const Root& root,
               const Settings& settings, CURLSH* cookies) {
  // Runs on the sender's thread under the lock, before the Start command hands the handle to the
  // worker. curl copies the strings set below apart from the post data, so request, connection and
  // root may go while the transfer runs.
  CURL* easy = Curl().easy_init();
  transfer.easy = easy;
  // Lets the worker get from curl's message about a finished handle back to the Transfer.
  Curl().easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  CURLU* url = Curl().url();
  const bool secure = (request.flags & INTERNET_FLAG_SECURE) != 0;
  // Path and query are set as separate parts: "/a?b=1" becomes "/a" and "b=1". Without a question
  // mark the substr below takes the whole object as the path.
  const auto query = request.object.find('?');
  Curl().url_set(url, CURLUPART_SCHEME, secure ? "https" : "http", 0);
  Curl().url_set(url, CURLUPART_HOST, connection.host.c_str(), 0);
  Curl().url_set(url, CURLUPART_PORT, std::to_string(connection.port).c_str(), 0);
  Curl().url_set(url, CURLUPART_PATH, request.object.substr(0, query).c_str(), 0);
  if (query != std::string::npos) Curl().url_set(url, CURLUPART_QUERY, request.object.substr(query + 1).c_str(), 0);
  char* text = nullptr;
  Curl().url_get(url, CURLUPART_URL, &text, 0);
  Curl().easy_setopt(easy, CURLOPT_URL, text ? text : "");
  Curl().free(text);
  Curl().url_cleanup(url);

  Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A secure request never follows a redirect down to plain http, where a
  // 307 or 308 would resend its body in the clear.
  Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  // Copied, since the worker needs it later and does not look at the request.
  transfer.withoutClientCertificate = request.withoutClientCertificate;
  Curl().easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, detail::WatchClientCertificateRequests);
  Curl().easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &transfer.certificateRequests);
  Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  // The body is passed on as the server sent it, so a compressed answer stays compressed and still
  // fits its Content-Encoding and Content-Length fields.
  Curl().easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // The chain must lead to a known authority, and with 2 the certificate must also name the host.
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caFile.empty()) Curl().easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.c_str());
  Curl().easy_setopt(easy, CURLOPT_PROXY, root.proxy.c_str());  // "" also ignores the environment's
  // Keeps curl from using signals, which would affect the whole program and its other threads.
  Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 60000L);
  if (request.receiveTimeoutMs > 0) {
    // The timeout is set as "slower than one byte per second for this long", so it measures
    // silence and not the whole transfer. Milliseconds round up to whole seconds, 1,500 to 2, and
    // curl's answer becomes ERROR_INTERNET_TIMEOUT. With 0 no such limit is set.
    Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, (request.receiveTimeoutMs + 999) / 1000));
  }
  if (!root.agent.empty()) Curl().easy_setopt(easy, CURLOPT_USERAGENT, root.agent.c_str());
  if (!request.referrer.empty()) Curl().easy_setopt(easy, CURLOPT_REFERER, request.referrer.c_str());
  if (!connection.user.empty()) {
    Curl().easy_setopt(easy, CURLOPT_USERNAME, connection.user.c_str());
    Curl().easy_setopt(easy, CURLOPT_PASSWORD, connection.password.c_str());
  }
  // Transfers without the flag use the one jar kept in the layer, so requests of different roots
  // see each other's cookies.
  if ((request.flags & INTERNET_FLAG_NO_COOKIES) == 0) {
    Curl().easy_setopt(easy, CURLOPT_SHARE, cookies);
    Curl().easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  }
  if (request.verb == "HEAD") {
    Curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (!transfer.postFields.empty() || request.verb == "POST") {
    // The size is given outright, so the body may contain zero bytes. The custom verb keeps, say,
    // a PUT with a body from going out as a POST.
    Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer.postFields.size()));
    Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.postFields.data());
    Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
  }
  for (const std::string& header : request.headers)
    transfer.headerList = Curl().slist_append(transfer.headerList, header.c_str());
  // A name without a value removes the header curl would add by itself to larger bodies, so the
  // body is sent without waiting for a "100 Continue".
  transfer.headerList = Curl().slist_append(transfer.headerList, "Expect:");
  Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);

  for (const std::string& entry : settings.connectTo)
    transfer.connectTo = Curl().slist_append(transfer.connectTo, entry.c_str());
  Curl().easy_setopt(easy, CURLOPT_CONNECT_TO, transfer.connectTo);

  Curl().easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, OnSocketOpened);
  Curl().easy_setopt(easy, CURLOPT_SOCKOPTDATA, &transfer);
  Curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnConnected);
  Curl().easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
  Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  Curl().easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
}

// Senders attach handles to the jar in SetUpEasy while the worker may be using it, hence the lock.
// One mutex serves all kinds of shared data; being recursive, it lets a thread that holds it for
// one kind take it for another.
void LockShare(CURL*, curl_lock_data, curl_lock_access, void*) { stand_in::Everlasting<std::recursive_mutex>().lock(); }
void UnlockShare(CURL*, curl_lock_data, void*) { stand_in::Everlasting<std::recursive_mutex>().unlock(); }

// Under the lock: curl, the multi handle and the session's cookie jar, made
// once; false when libcurl cannot be loaded.
bool EnsureCurl(Layer& layer) {
  // The multi handle marks that everything below is done. It stays null when loading fails, so the
  // next send asks again.
  if (layer.multi) return true;
  if (!LoadCurl()) return false;
  Curl().global_init(CURL_GLOBAL_DEFAULT);
  layer.multi = Curl().multi_init();
  layer.cookies = Curl().share_init();
  Curl().share_setopt(layer.cookies, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  Curl().share_setopt(layer.cookies, CURLSHOPT_LOCKFUNC, LockShare);
  Curl().share_setopt(layer.cookies, CURLSHOPT_UNLOCKFUNC, UnlockShare);
  return true;
}

void CleanUp(Transfer& transfer) {
  // The order matters: the easy handle must be out of the multi handle already, and it goes before
  // the lists it points to. The pointers are nulled because a finished transfer can come here
  // twice, at the end of its round and again for its Remove command.
  Curl().easy_cleanup(transfer.easy);
  detail::ForgetClientCertificateWatch(transfer.certificateRequests);
  Curl().slist_free_all(transfer.headerList);
  Curl().slist_free_all(transfer.connectTo);
  transfer.easy = nullptr;
  transfer.headerList = transfer.connectTo = nullptr;
}

using Active = std::map<Transfer*, std::shared_ptr<Transfer>>;

void Apply(Command& command, CURLM* multi, Active& active) {
  Transfer* transfer = command.transfer.get();
  // A Remove or Resume can arrive for a transfer that has finished since it was queued. Its easy
  // handle may be gone by then, so curl must not be given it.
  const bool running = active.count(transfer) != 0;
  switch (command.kind) {
    case Command::Start:
      Curl().multi_add_handle(multi, transfer->easy);
      active[transfer] = command.transfer;
      break;
    case Command::Remove:
      if (running) Curl().multi_remove_handle(multi, transfer->easy);
      // The command still owns the transfer, so it outlives this erase and can be cleaned up
      // below.
      active.erase(transfer);
      CleanUp(*transfer);
      break;
    case Command::Resume:
      // curl may hand the held-back data to OnBody from inside this call. OnBody takes the lock,
      // so commands are applied without it.
      if (running) Curl().easy_pause(transfer->easy, CURLPAUSE_CONT);
      break;
  }
}

// How long an idle worker waits for the next command before it ends. A
// client sends its requests one after the other, so ending at once would
// start a thread per request (and another to close it).
constexpr auto kIdleLinger = std::chrono::seconds(2);

// How long notices that only tell how far a request got may wait for those of
// the worker's next round. A request sent in one round is often answered in
// the next: its reader then wakes once for all of them, in the same order.
constexpr auto kNoticeHold = std::chrono::milliseconds(5);

using Clock = std::chrono::steady_clock;

// Notices a reader acts on: they never wait for a later round.
bool IsAwaited(const Notice& notice) {
  return notice.status == INTERNET_STATUS_REQUEST_COMPLETE || notice.status == INTERNET_STATUS_CLOSING_CONNECTION ||
         notice.status == INTERNET_STATUS_HANDLE_CLOSING;
}

// The notices of the worker's rounds, fired at the end of a round unless they
// may wait for the next one (see kNoticeHold).
class RoundNotices {
 public:
  // From here on Deliver collects this thread's notices instead of firing them.
  RoundNotices() { roundNotices = &notices_; }
  ~RoundNotices() { roundNotices = nullptr; }

  // At the end of a round; `running`: transfers are left for the next one.
  void EndRound(bool running) {
    if (notices_.empty()) return;
    const Clock::time_point now = Clock::now();
    // Set by the first round that leaves notices waiting and not renewed by later ones, so a
    // steady run of progress notices cannot put off the firing.
    if (!heldSince_) heldSince_ = now;
    const bool awaited = std::any_of(notices_.begin(), notices_.end(), IsAwaited);
    // Progress notices first held at 0 ms are still held by a round that ends at 3 ms and go out
    // with one at 5 ms or later. A single awaited notice releases them all, in order, and so does
    // the end of the last transfer.
    if (running && !awaited && now - *heldSince_ < kNoticeHold) return;
    Fire(notices_);
    notices_.clear();
    heldSince_.reset();
  }
  // The longest the next poll may wait, in ms.
  int PollLimitMs(int limit) const {
    if (!heldSince_) return limit;
    // Rounded up, so that the poll does not end just short of the hold and cause an extra round:
    // 2.3 ms left gives 3. A hold already over gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*heldSince_ + kNoticeHold - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, limit));
  }

 private:
  Notices notices_;
  std::optional<Clock::time_point> heldSince_;
};

// Under the lock, with no transfer running and no command queued: waits for a
// command until the linger is over; false when it is over.
bool WaitIdle(State::Access& access, Clock::time_point lastBusy) {
  Layer& layer = access.kept();
  // Tells WakeWorker to use the condition variable. The wait gives up the lock, so senders can
  // queue meanwhile, and the predicate lets a wake without a command go back to waiting.
  layer.workerIdle = true;
  const bool woken =
      layer.idle.wait_until(access.Lock(), lastBusy + kIdleLinger, [&layer] { return !layer.commands.empty(); });
  layer.workerIdle = false;
  return woken;
}

// The worker: runs while any transfer or command is left and for a while
// after the last one, then ends.
void RunWorker() {
  Active active;
  RoundNotices round;
  auto lastBusy = Clock::now();
  for (;;) {
    std::deque<Command> commands;
    CURLM* multi = nullptr;
    {
      auto access = Wininet().Lock();
      Layer& layer = access.kept();
      layer.runningTransfers = static_cast<int>(active.size());
      if (active.empty() && layer.commands.empty() && !WaitIdle(access, lastBusy)) {
        // Cleared under the same lock hold that found the queue empty. A sender therefore either
        // has its command seen by this worker or finds none running and starts another.
        layer.workerRunning = false;
        return;
      }
      // Takes the whole queue at once and in order, so that curl can be called without the lock,
      // which its callbacks take themselves.
      commands.swap(layer.commands);
      lastBusy = Clock::now();
      multi = layer.multi;
    }
    for (Command& command : commands) Apply(command, multi, active);
    int stillRunning = 0;
    Curl().multi_perform(multi, &stillRunning);
    int left = 0;
    std::vector<std::shared_ptr<Transfer>> finished;
    while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      Curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      // Read before the handle is removed, because that call makes the message invalid.
      const CURLcode result = message->data.result;
      Curl().multi_remove_handle(multi, message->easy_handle);
      // This copy keeps the transfer alive after it leaves the active map, for Finish and for the
      // clean-up after the notices.
      finished.push_back(active[transfer]);
      active.erase(transfer);
      Finish(*transfer, result);
    }
    round.EndRound(!active.empty());
    // A finished transfer's curl handle goes while its reader takes the
    // answer, not in the round that starts the next transfer.
    for (const std::shared_ptr<Transfer>& transfer : finished) CleanUp(*transfer);
    // Sleeps until a socket is ready, a wake-up comes or the limit is reached. A wake-up sent
    // before the poll begins makes it return at once, so a command queued during the round does
    // not wait. With nothing active the next round goes to WaitIdle instead.
    if (!active.empty()) Curl().multi_poll(multi, nullptr, 0, round.PollLimitMs(1000), nullptr);
  }
}

// Wakes the idle worker once the lock is released, so that it does not wake
// only to wait for the lock: made before the lock is taken.
class IdleWake {
 public:
  IdleWake() = default;
  IdleWake(const IdleWake&) = delete;
  IdleWake& operator=(const IdleWake&) = delete;
  ~IdleWake() {
    if (idle_) idle_->notify_one();
  }
  void Arm(std::condition_variable& idle) { idle_ = &idle; }

 private:
  std::condition_variable* idle_ = nullptr;  // the layer's, which lives for ever
};

// Under the lock: the worker runs and will see the queued commands.
void WakeWorker(Layer& layer, IdleWake& wake) {
  // The flags change under the lock the caller holds, so the state cannot shift between the test
  // and the wake. A client's callback that calls in from the worker itself finds it running, so
  // the worker does not try to join itself.
  if (layer.workerIdle) {
    wake.Arm(layer.idle);
  } else if (layer.workerRunning) {
    Curl().multi_wakeup(layer.multi);
  } else {
    if (layer.worker.joinable()) layer.worker.join();  // it has ended: it left the lock for good
    // Set here and not by the new thread, so that another sender does not start a second worker
    // before this one gets going.
    layer.workerRunning = true;
    layer.worker = std::thread(RunWorker);
  }
}

// The handle given out is a number in the shape of a pointer: it is looked up in the table and not
// dereferenced.
HINTERNET Insert(Layer& layer, std::uintptr_t parent, auto object) {
  const std::uintptr_t handle = layer.nextHandle++;
  layer.handles.emplace(handle, HandleRecord{parent, std::move(object)});
  return reinterpret_cast<HINTERNET>(handle);
}

std::u16string_view TextOf(const char16_t* text, DWORD length) {
  if (!text) return {};
  // A length of -1 means that the text ends at its zero. A null text is empty whatever the length
  // says.
  return length == static_cast<DWORD>(-1) ? std::u16string_view(text) : std::u16string_view(text, length);
}

std::string_view NameOf(std::string_view header) { return header.substr(0, header.find(':')); }

// "Name: value" lines, or nothing when any line is not a header.
std::optional<std::vector<std::string>> HeaderLines(std::u16string_view text) {
  std::vector<std::string> lines;
  const std::string utf8 = text::Utf16ToUtf8(text);
  std::size_t start = 0;
  while (start < utf8.size()) {
    std::size_t end = utf8.find("\r\n", start);
    if (end == std::string::npos) end = utf8.size();
    const std::string line = utf8.substr(start, end - start);
    // This may step past the end when the last line has no CR LF; the loop condition then ends the
    // scan.
    start = end + 2;
    if (line.empty()) continue;
    const auto colon = line.find(':');
    // One bad line refuses the whole text: no colon, an empty name, or a lone CR or LF, which
    // could break the line in two on the wire. Empty lines are skipped, so "A: 1\r\nB: 2\r\n"
    // gives two headers.
    if (colon == 0 || colon == std::string::npos || line.find_first_of("\r\n") != std::string::npos)
      return std::nullopt;
    lines.push_back(line);
  }
  return lines;
}

const char* HeaderName(DWORD infoLevel) {
  switch (infoLevel) {
    case HTTP_QUERY_CONTENT_TYPE: return "Content-Type";
    case HTTP_QUERY_CONTENT_DESCRIPTION: return "Content-Description";
    case HTTP_QUERY_CONTENT_LENGTH: return "Content-Length";
    case HTTP_QUERY_LAST_MODIFIED: return "Last-Modified";
    case HTTP_QUERY_CONTENT_ENCODING: return "Content-Encoding";
    case HTTP_QUERY_SET_COOKIE: return "Set-Cookie";
    case HTTP_QUERY_ETAG: return "ETag";
    case HTTP_QUERY_CONTENT_RANGE: return "Content-Range";
    // HttpQueryInfoW answers a level without a name the same way as a field the response lacks.
    default: return nullptr;
  }
}

// The handle and every handle made from it.
std::vector<std::uintptr_t> Family(const Layer& layer, std::uintptr_t handle) {
  // The list grows while it is walked, by index because push_back may move it. Parents come before
  // their children: root 1 with connection 2 and requests 3 and 4 gives 1, 2, 3, 4.
  std::vector<std::uintptr_t> family{handle};
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const auto& [child, record] : layer.handles)
      if (record.parent == family[i]) family.push_back(child);
  }
  return family;
}

// Climbs to the root, which holds the callback for all handles below it. Each parent must still be
// in the table, since `at` throws otherwise.
INTERNET_STATUS_CALLBACK CallbackOf(Layer& layer, std::uintptr_t handle) {
  while (handle != 0) {
    const HandleRecord& record = layer.handles.at(handle);
    if (const Root* root = std::get_if<Root>(&record.object)) return root->callback;
    handle = record.parent;
  }
  return nullptr;
}

}  // namespace

HINTERNET InternetOpenW(const char16_t* agent, DWORD accessType, const char16_t* proxy, const char16_t*, DWORD) {
  Root root;
  root.agent = Utf8(agent);
  if (accessType == INTERNET_OPEN_TYPE_PROXY) {
    root.proxy = Utf8(proxy);
    if (root.proxy.empty()) return FailNull(wintypes::ERROR_INVALID_PARAMETER);
  } else if (accessType != INTERNET_OPEN_TYPE_DIRECT) {
    return FailNull(wintypes::ERROR_INVALID_PARAMETER);
  }
  auto access = Wininet().Lock();
  return Insert(access.kept(), 0, std::move(root));
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle, INTERNET_STATUS_CALLBACK callback) {
  auto access = Wininet().Lock();
  Root* root = Find<Root>(access.kept(), handle);
  // Null is also the answer when no callback was set before; a failure differs by its error code.
  if (!root) return FailNull(wintypes::ERROR_INVALID_HANDLE);
  return std::exchange(root->callback, callback);
}

HINTERNET InternetConnectW(HINTERNET root, const char16_t* host, INTERNET_PORT port, const char16_t* user,
                           const char16_t* password, DWORD service, DWORD, std::uintptr_t) {
  Connection connection{reinterpret_cast<std::uintptr_t>(root), Utf8(host), Utf8(user), Utf8(password), port};
  if (connection.host.empty() || service != INTERNET_SERVICE_HTTP) return FailNull(wintypes::ERROR_INVALID_PARAMETER);
  auto access = Wininet().Lock();
  // Checked under the same lock hold as the insertion, so the root cannot be closed in between and
  // leave a connection without a parent.
  if (!Find<Root>(access.kept(), root)) return FailNull(wintypes::ERROR_INVALID_HANDLE);
  return Insert(access.kept(), connection.root, std::move(connection));
}

HINTERNET HttpOpenRequestW(HINTERNET connection, const char16_t* verb, const char16_t* object, const char16_t*,
                           const char16_t* referrer, const char16_t** acceptTypes, DWORD flags,
                           std::uintptr_t context) {
  Request request;
  request.connection = reinterpret_cast<std::uintptr_t>(connection);
  request.context = context;
  request.verb = verb ? Utf8(verb) : "GET";
  request.object = object ? Utf8(object) : "/";
  request.referrer = Utf8(referrer);
  request.flags = flags;
  // The object has to be a path from the root of the host. A list of accepted types is refused
  // instead of being silently ignored.
  if (acceptTypes || request.object.empty() || request.object[0] != '/')
    return FailNull(wintypes::ERROR_INVALID_PARAMETER);
  auto access = Wininet().Lock();
  if (!Find<Connection>(access.kept(), connection)) return FailNull(wintypes::ERROR_INVALID_HANDLE);
  return Insert(access.kept(), request.connection, std::move(request));
}

bool InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length) {
  // Each option has one accepted form: the timeout needs a buffer, the certificate choice needs a
  // null one, meaning "send none". Both need the length of a DWORD. The next send picks the
  // setting up.
  const bool timeout = option == INTERNET_OPTION_DATA_RECEIVE_TIMEOUT && buffer;
  const bool noCertificate = option == INTERNET_OPTION_SECURITY_SELECT_CLIENT_CERT && !buffer;
  if ((!timeout && !noCertificate) || length != sizeof(DWORD)) return Fail(wintypes::ERROR_INVALID_PARAMETER);
  auto access = Wininet().Lock();
  Request* request = Find<Request>(access.kept(), handle);
  if (!request) return Fail(wintypes::ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  if (timeout) {
    request->receiveTimeoutMs = *static_cast<const DWORD*>(buffer);
  } else {
    request->withoutClientCertificate = true;
  }
  return true;
}

bool HttpAddRequestHeadersW(HINTERNET handle, const char16_t* headers, DWORD length, DWORD modifiers) {
  // The whole text is checked before anything is added, so a bad line leaves the request as it
  // was.
  const auto lines = HeaderLines(TextOf(headers, length));
  if (!lines || lines->empty()) return Fail(wintypes::ERROR_INVALID_PARAMETER);
  auto access = Wininet().Lock();
  Request* request = Find<Request>(access.kept(), handle);
  // Headers are settled once a send has started a transfer, as the request keeps that transfer
  // even when it fails.
  if (!request || request->transfer) return Fail(wintypes::ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  for (const std::string& line : *lines) {
    // Replacing drops earlier headers of that name in any case, those just added from the same
    // text too: "X: 1\r\nx: 2" leaves only "x: 2".
    if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
      std::erase_if(request->headers, [&](const std::string& present) {
        return text::EqualIgnoringCase(text::Utf8ToUtf16(NameOf(present)), text::Utf8ToUtf16(NameOf(line)));
      });
    }
    request->headers.push_back(line);
  }
  return true;
}

namespace {

// A send whose answer was a failure: the request may be sent again.
bool SentAndFailed(const Transfer& transfer) { return transfer.finished && transfer.error != 0; }

// The request's finished transfer goes; the worker frees it in its next round.
void RetireTransfer(Layer& layer, Request& request) {
  request.transfer->closed = true;
  // The move leaves the request without a transfer, ready for the new one, while the command keeps
  // the old one alive.
  layer.commands.push_back({Command::Remove, std::move(request.transfer)});
}

}  // namespace

bool HttpSendRequestW(HINTERNET handle, const char16_t* headers, DWORD headersLength, const void* optional,
                      DWORD optionalLength) {
  // Takes and releases the lock by itself, so it has to come before the lock is taken here.
  if (headers && headersLength != 0 && !HttpAddRequestHeadersW(handle, headers, headersLength, HTTP_ADDREQ_FLAG_ADD))
    return false;
  IdleWake wake;
  auto access = Wininet().Lock();
  Layer& layer = access.kept();
  Request* request = Find<Request>(layer, handle);
  // A request can be sent again only after a failure, for instance to answer a certificate demand
  // after waiving it with InternetSetOptionW. One that is under way or succeeded is refused.
  if (!request || (request->transfer && !SentAndFailed(*request->transfer)))
    return Fail(wintypes::ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  if (request->transfer) RetireTransfer(layer, *request);
  // Used without a null check: closing a handle erases everything below it, so a request in the
  // table has its connection and root there too.
  Connection& connection = *Find<Connection>(layer, reinterpret_cast<HINTERNET>(request->connection));
  Root& root = *RootOf(layer, *request);
  auto transfer = std::make_shared<Transfer>();
  transfer->handle = reinterpret_cast<std::uintptr_t>(handle);
  transfer->context = request->context;
  transfer->callback = root.callback;
  // Copied because curl reads the body later, and again for some redirects, when the caller's
  // buffer may be gone.
  if (optional && optionalLength > 0) transfer->postFields.assign(static_cast<const char*>(optional), optionalLength);
  if (!EnsureCurl(layer)) return Fail(wintypes::ERROR_INTERNET_INTERNAL_ERROR);
  SetUpEasy(*transfer, *request, connection, root, access.test(), layer.cookies);
  request->transfer = transfer;
  layer.commands.push_back({Command::Start, transfer});
  WakeWorker(layer, wake);
  // The normal outcome. The result comes as INTERNET_STATUS_REQUEST_COMPLETE, possibly before the
  // caller has seen this return value.
  return Fail(wintypes::ERROR_IO_PENDING);
}

bool HttpQueryInfoW(HINTERNET handle, DWORD infoLevel, void* buffer, DWORD* length, DWORD*) {
  if (!length) return Fail(wintypes::ERROR_INVALID_PARAMETER);
  std::optional<std::string> value;
  {
    auto access = Wininet().Lock();
    Request* request = Find<Request>(access.kept(), handle);
    if (!request || !request->transfer || !request->transfer->headersDone)
      return Fail(wintypes::ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    const ResponseHead& head = request->transfer->head;
    if (infoLevel == HTTP_QUERY_STATUS_CODE) {
      if (head.StatusCode() > 0) value = std::to_string(head.StatusCode());
    } else if (const char* name = HeaderName(infoLevel)) {
      value = head.Find(name);
    }
  }
  if (!value) return Fail(wintypes::ERROR_HTTP_HEADER_NOT_FOUND);
  const std::u16string text = text::Utf8ToUtf16(*value);
  // Sizes are in bytes, and only the needed size counts the closing zero: "200" needs 8, while a
  // successful call reports 6.
  const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  if (!buffer || *length < needed) {
    *length = needed;
    return Fail(wintypes::ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text.c_str(), needed);
  *length = needed - sizeof(char16_t);
  return true;
}

bool InternetReadFileExA(HINTERNET handle, INTERNET_BUFFERSA* buffers, DWORD, std::uintptr_t) {
  if (!buffers || !buffers->lpvBuffer || buffers->dwBufferLength == 0) return Fail(wintypes::ERROR_INVALID_PARAMETER);
  IdleWake wake;
  auto access = Wininet().Lock();
  Layer& layer = access.kept();
  Request* request = Find<Request>(layer, handle);
  // One read at a time, and none before the send is answered.
  if (!request || !request->transfer || !request->transfer->headersDone || request->transfer->pendingRead)
    return Fail(wintypes::ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  Transfer& transfer = *request->transfer;
  const bool copied = CopyReceived(transfer, *buffers);
  // Resumes once the unread bytes fall below the limit. With 270,000 unread, a read of 4,096
  // leaves 265,904 and the pause stays; the next leaves 261,808 and ends it. Clearing the flag
  // keeps further reads from queuing a second Resume.
  if (transfer.paused && transfer.received.size() - transfer.readOffset < kPauseAt) {
    transfer.paused = false;
    layer.commands.push_back({Command::Resume, request->transfer});
    WakeWorker(layer, wake);
  }
  if (copied) return true;
  if (transfer.finished) {
    // Reached only with the buffer empty, so the reader gets what had arrived before it hears of
    // the failure.
    if (transfer.error != 0) return Fail(transfer.error);
    buffers->dwBufferLength = 0;
    return true;
  }
  transfer.pendingRead = buffers;
  return Fail(wintypes::ERROR_IO_PENDING);
}

bool InternetCloseHandle(HINTERNET handle) {
  Notices notices;
  {
    IdleWake wake;
    auto access = Wininet().Lock();
    Layer& layer = access.kept();
    const auto id = reinterpret_cast<std::uintptr_t>(handle);
    if (!layer.handles.count(id)) return Fail(wintypes::ERROR_INVALID_HANDLE);
    const std::vector<std::uintptr_t> family = Family(layer, id);
    // A running transfer must stop now; a finished one's curl handle can wait
    // for the worker's next round, unless no worker is left to run one.
    bool stopsTransfer = false;
    // Backwards, so that requests are closed and reported before their connection, and that before
    // its root.
    for (auto member = family.rbegin(); member != family.rend(); ++member) {
      const HandleRecord& record = layer.handles.at(*member);
      std::uintptr_t context = 0;
      if (const Request* request = std::get_if<Request>(&record.object)) {
        context = request->context;
        if (request->transfer) {
          request->transfer->closed = true;
          // From here on the worker no longer writes to the reader's buffer, so the caller may
          // free it after this call.
          request->transfer->pendingRead = nullptr;
          stopsTransfer = stopsTransfer || !request->transfer->finished;
          layer.commands.push_back({Command::Remove, request->transfer});
        }
      }
      notices.push_back({CallbackOf(layer, *member), *member, context, INTERNET_STATUS_HANDLE_CLOSING});
    }
    // Erased after the loop, because CallbackOf climbs through the parents to find the callback.
    for (std::uintptr_t member : family) layer.handles.erase(member);
    if (stopsTransfer || (!layer.commands.empty() && !layer.workerRunning)) WakeWorker(layer, wake);
  }
  Fire(notices);
  return true;
}

DWORD GetLastError() { return lastError; }

namespace testing {

Control::Control() { Wininet().StartRecording(); }
Control::~Control() { Wininet().Reset(); }

void Control::MapHost(const std::string& host, std::uint16_t port, std::uint16_t loopbackPort) {
  // The closing colon keeps port 80 from matching an entry for 8080. Mapping the same host and
  // port again replaces the earlier entry, and requests sent from then on use it.
  const std::string from = host + ":" + std::to_string(port) + ":";
  auto access = Wininet().Lock();
  std::vector<std::string>& connectTo = access.test().connectTo;
  std::erase_if(connectTo, [&](const std::string& entry) { return entry.starts_with(from); });
  connectTo.push_back(from + "127.0.0.1:" + std::to_string(loopbackPort));
}

void Control::TrustCertificates(const std::string& pemFile) { Wininet().Lock().test().caFile = pemFile; }

// The worker writes this number at the start of each round, so it can lag behind what was just
// sent or finished.
int Control::RunningTransfers() { return Wininet().Lock().kept().runningTransfers; }

}  // namespace testing
}  // namespace wininet
