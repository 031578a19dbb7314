// Notices a TLS server asking for a client certificate, for the request
// layer to answer as the phone's WinInet does (ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED).
//
// A transfer hands its watch to curl as CURLOPT_SSL_CTX_DATA with
// WatchClientCertificateRequests as CURLOPT_SSL_CTX_FUNCTION. During the TLS
// handshake a server's request sets `asked`; the client then offers no
// certificate. The functions of libssl are looked up in the libssl that
// libcurl brought in, so nothing is loaded for them. Thread-safe; a watch
// must be forgotten before it goes.
#pragma once

#include <atomic>

#include <curl/curl.h>

namespace wininet::detail {

struct ClientCertificateWatch {
  std::atomic<bool> asked{false};
};

// curl's SSL context callback: `watch` hears of the certificate requests of
// every handshake made with this context. Never fails the transfer.
CURLcode WatchClientCertificateRequests(CURL* easy, void* sslContext, void* watch);
// From now on no handshake reports to `watch`.
void ForgetClientCertificateWatch(const ClientCertificateWatch& watch);

}  // namespace wininet::detail
