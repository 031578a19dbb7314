// WinInet, the way the HTTP client reaches it: a root handle per session, a
// connection handle per server, a request handle per request, and a status
// callback that reports a request's progress from the layer's own thread.
//
// Production face over libcurl: one worker thread runs every transfer through
// a curl multi handle. Bodies arrive as sent (never decoded here: the caller
// asked for the encoding and inflates it), redirects are followed (http and
// https only, at most 10; each is reported), TLS peers are verified, no proxy is used unless the root handle
// names one (the environment's is ignored), and cookies are kept for the
// session unless a request asks for none.
//
// Asynchronous calls: HttpSendRequestW and InternetReadFileExA answer false
// with ERROR_IO_PENDING (997) when they cannot finish at once; the root
// handle's status callback then reports INTERNET_STATUS_REQUEST_COMPLETE with
// an INTERNET_ASYNC_RESULT. A read finished at once answers true. Failures
// answer false or null and leave their code in GetLastError (of this thread);
// transport failures use the ERROR_INTERNET_* codes of wintypes.
//
// The callback runs on the worker thread (and, for HANDLE_CLOSING, on the
// closing thread) without any lock held; it may call this layer. Notices come
// in the order they happen; those of mere progress (connecting, sent,
// redirected) may come up to 5 ms late, with the ones that follow. Handle values
// are never reused. A closed request never has its buffer written again.
// Thread-safe.
#pragma once

#include <cstdint>

#include "platform/wintypes/types.h"

namespace wininet {

using wintypes::DWORD;
using HINTERNET = void*;
using INTERNET_PORT = std::uint16_t;

using INTERNET_STATUS_CALLBACK = void (*)(HINTERNET handle, std::uintptr_t context, DWORD status, void* info,
                                          DWORD infoLength);

// InternetOpenW access types and flags.
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;
inline constexpr DWORD INTERNET_FLAG_ASYNC = 0x10000000;

inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;

// HttpOpenRequestW flags.
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr DWORD INTERNET_FLAG_NO_COOKIES = 0x00080000;
inline constexpr DWORD INTERNET_FLAG_NO_UI = 0x00000200;

// InternetSetOptionW: a DWORD of milliseconds without data before a read fails.
inline constexpr DWORD INTERNET_OPTION_DATA_RECEIVE_TIMEOUT = 8;
// InternetSetOptionW with a null buffer of 4 bytes (no certificate): the next
// send answers a server's request for a client certificate with none. Without
// it such a request ends the send with ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED,
// and the request handle may then be sent again.
inline constexpr DWORD INTERNET_OPTION_SECURITY_SELECT_CLIENT_CERT = 47;

// HttpAddRequestHeadersW modifiers.
inline constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// HttpQueryInfoW levels (the answer is always text).
inline constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
inline constexpr DWORD HTTP_QUERY_CONTENT_DESCRIPTION = 4;
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_LAST_MODIFIED = 11;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_CONTENT_ENCODING = 29;
inline constexpr DWORD HTTP_QUERY_SET_COOKIE = 43;
inline constexpr DWORD HTTP_QUERY_ETAG = 54;
inline constexpr DWORD HTTP_QUERY_CONTENT_RANGE = 68;

// InternetReadFileExA flags.
inline constexpr DWORD IRF_ASYNC = 1;

// Statuses reported to the callback.
inline constexpr DWORD INTERNET_STATUS_CONNECTING_TO_SERVER = 20;
inline constexpr DWORD INTERNET_STATUS_CONNECTED_TO_SERVER = 21;
inline constexpr DWORD INTERNET_STATUS_SENDING_REQUEST = 30;
inline constexpr DWORD INTERNET_STATUS_RECEIVING_RESPONSE = 40;
inline constexpr DWORD INTERNET_STATUS_RESPONSE_RECEIVED = 50;
inline constexpr DWORD INTERNET_STATUS_CLOSING_CONNECTION = 51;
inline constexpr DWORD INTERNET_STATUS_HANDLE_CLOSING = 70;
inline constexpr DWORD INTERNET_STATUS_REQUEST_COMPLETE = 100;
// The request follows a redirect; the information is the new location as
// NUL-terminated UTF-16 text (its length in bytes, the terminator included).
inline constexpr DWORD INTERNET_STATUS_REDIRECT = 110;

// The information of INTERNET_STATUS_REQUEST_COMPLETE.
struct INTERNET_ASYNC_RESULT {
  std::uintptr_t dwResult = 0;  // nonzero: the call succeeded
  DWORD dwError = 0;
};

struct INTERNET_BUFFERSA {
  DWORD dwStructSize = sizeof(INTERNET_BUFFERSA);
  INTERNET_BUFFERSA* Next = nullptr;
  const char* lpcszHeader = nullptr;
  DWORD dwHeadersLength = 0;
  DWORD dwHeadersTotal = 0;
  void* lpvBuffer = nullptr;
  DWORD dwBufferLength = 0;  // in: capacity; out: bytes read (0 at the end of the body)
  DWORD dwBufferTotal = 0;
  DWORD dwOffsetLow = 0;
  DWORD dwOffsetHigh = 0;
};

HINTERNET InternetOpenW(const char16_t* agent, DWORD accessType, const char16_t* proxy, const char16_t* bypass,
                        DWORD flags);
// Installs the callback of a root handle (its connections and requests use it).
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET root, INTERNET_STATUS_CALLBACK callback);
HINTERNET InternetConnectW(HINTERNET root, const char16_t* host, INTERNET_PORT port, const char16_t* user,
                           const char16_t* password, DWORD service, DWORD flags, std::uintptr_t context);
// `object` is the request path ("/" path query); `acceptTypes` must be null.
HINTERNET HttpOpenRequestW(HINTERNET connection, const char16_t* verb, const char16_t* object, const char16_t* version,
                           const char16_t* referrer, const char16_t** acceptTypes, DWORD flags, std::uintptr_t context);
bool InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length);
// "Name: value\r\n" lines; `length` in units, or -1 (all bits set) for NUL-terminated text.
bool HttpAddRequestHeadersW(HINTERNET request, const char16_t* headers, DWORD length, DWORD modifiers);
// `optional` bytes are the body.
bool HttpSendRequestW(HINTERNET request, const char16_t* headers, DWORD headersLength, const void* optional,
                      DWORD optionalLength);
// The header's text (NUL-terminated) into `buffer`; `*length` in bytes, in and
// out. ERROR_HTTP_HEADER_NOT_FOUND when absent, ERROR_INSUFFICIENT_BUFFER
// (with the size needed) when too long.
bool HttpQueryInfoW(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* length, DWORD* index);
bool InternetReadFileExA(HINTERNET request, INTERNET_BUFFERSA* buffers, DWORD flags, std::uintptr_t context);
// Closing a handle closes the handles made from it.
bool InternetCloseHandle(HINTERNET handle);

// The calling thread's last failure.
DWORD GetLastError();

}  // namespace wininet
