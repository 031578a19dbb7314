// An HTTP server on 127.0.0.1 for tests and benchmarks: it answers each
// request with what the test's handler returns, over plain TCP or over TLS
// with a self-signed certificate it makes itself. Every connection has its
// own thread, so a handler may block (a test holding a response back) while
// other connections are served. Keeps what it was asked. Thread-safe; the
// destructor closes every connection and joins the threads (a handler that
// blocks must be released first).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumvik_test {

struct SeenRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string Header(const std::string& lowerName) const {
    const auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
  }
};

struct Reply {
  Reply(int status, std::vector<std::pair<std::string, std::string>> headers, std::string body)
      : status(status), headers(std::move(headers)), body(std::move(body)) {}
  // Sent as it stands, then the connection closes.
  static Reply Raw(std::string bytes) {
    Reply reply(0, {}, {});
    reply.raw = std::move(bytes);
    return reply;
  }

  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, these bytes are sent instead (a hostile server) and the connection closes.
  std::string raw;
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<Reply(const SeenRequest&)>;
  // SelfSignedTlsAskingClientCertificate: asks every client for a
  // certificate during the handshake and goes on whether it gets one or not.
  enum class Transport { Plain, SelfSignedTls, SelfSignedTlsAskingClientCertificate };

  explicit LoopbackHttpServer(Handler handler, Transport transport = Transport::Plain);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t Port() const;
  std::vector<SeenRequest> Requests() const;
  // The self-signed certificate as PEM (empty over plain TCP), for a test
  // that trusts it (wininet::testing::Control::TrustCertificates).
  const std::string& CertificatePem() const;

  // A loopback port that refuses connections (bound once, then closed).
  static std::uint16_t RefusedPort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// gzip (window bits 31), zlib (15) or raw deflate (-15) of `data`.
std::string Compress(const std::string& data, int windowBits);

}  // namespace lumvik_test
