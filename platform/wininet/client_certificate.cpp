#include "platform/wininet/client_certificate.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include <openssl/ssl.h>

namespace wininet::detail {
namespace {

constexpr const char* kSslLibrary = "libssl.so.3";

using SetClientCertCallback = decltype(&SSL_CTX_set_client_cert_cb);
using ContextOfConnection = decltype(&SSL_get_SSL_CTX);

struct Ssl {
  SetClientCertCallback setClientCertCallback = nullptr;
  ContextOfConnection contextOf = nullptr;
};

// libssl as libcurl loaded it; empty when it is not in the process.
const Ssl& SslLibrary() {
  static const Ssl ssl = [] {
    Ssl found;
    void* module = dlopen(kSslLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (!module) return found;
    found.setClientCertCallback = reinterpret_cast<SetClientCertCallback>(dlsym(module, "SSL_CTX_set_client_cert_cb"));
    found.contextOf = reinterpret_cast<ContextOfConnection>(dlsym(module, "SSL_get_SSL_CTX"));
    return found;
  }();
  return ssl;
}

// The watch of each SSL context curl made for a transfer.
struct Watches {
  std::mutex lock;
  std::map<const SSL_CTX*, ClientCertificateWatch*> byContext;
};

Watches& AllWatches() {
  static Watches& watches = *new Watches;  // curl's worker may run during exit
  return watches;
}

// OpenSSL asks for the client's certificate: there is none to give.
int OnCertificateRequested(SSL* connection, X509**, EVP_PKEY**) {
  Watches& watches = AllWatches();
  std::lock_guard guard(watches.lock);
  const auto found = watches.byContext.find(SslLibrary().contextOf(connection));
  if (found != watches.byContext.end()) found->second->asked = true;
  return 0;
}

}  // namespace

CURLcode WatchClientCertificateRequests(CURL*, void* sslContext, void* watch) {
  const Ssl& ssl = SslLibrary();
  if (!ssl.setClientCertCallback || !ssl.contextOf) return CURLE_OK;
  auto* context = static_cast<SSL_CTX*>(sslContext);
  {
    Watches& watches = AllWatches();
    std::lock_guard guard(watches.lock);
    watches.byContext[context] = static_cast<ClientCertificateWatch*>(watch);
  }
  ssl.setClientCertCallback(context, &OnCertificateRequested);
  return CURLE_OK;
}

void ForgetClientCertificateWatch(const ClientCertificateWatch& watch) {
  Watches& watches = AllWatches();
  std::lock_guard guard(watches.lock);
  std::erase_if(watches.byContext, [&](const auto& entry) { return entry.second == &watch; });
}

}  // namespace wininet::detail
