/*
 * Accepts connections on one thread and gives each its own thread, which reads requests, records
 * them and writes the handler's replies until the connection ends. The constructor completes the
 * TLS context and the listening socket before it starts the accept thread, so no thread sees them
 * half set up. One mutex guards the sockets, the connection threads, the recorded requests and the
 * stop flag; the handler runs outside it, so a blocked handler holds up only its own connection.
 * The destructor sets the flag, shuts the sockets down, wakes the accept loop and then joins.
 */
#include "tests/support/loopback_http_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <list>
#include <mutex>
#include <thread>

namespace lumvik_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string PemOf(X509* certificate) {
  BIO* memory = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(memory, certificate);
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory, &data);
  // The pointer refers to memory owned by the BIO, so the text is copied before the BIO is freed.
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(memory);
  return pem;
}

// A fresh P-256 key and a certificate for "secure.test" signed by itself;
// returns the certificate as PEM.
std::string UseSelfSignedCertificate(asio::ssl::context& context) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  // X.509 versions count from zero, so 2 means version 3.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("secure.test"), -1, -1,
                             0);
  // Issuer and subject are the same name, and the key signs its own certificate. Signing comes
  // last because the signature covers all the fields set above.
  X509_set_issuer_name(certificate, name);
  X509_sign(certificate, key, EVP_sha256());
  SSL_CTX_use_certificate(context.native_handle(), certificate);
  SSL_CTX_use_PrivateKey(context.native_handle(), key);
  std::string pem = PemOf(certificate);
  // The context holds its own references to the certificate and key, so the local ones can be
  // released.
  X509_free(certificate);
  EVP_PKEY_free(key);
  return pem;
}

SeenRequest Seen(const http::request<http::string_body>& request) {
  SeenRequest seen;
  seen.method = std::string(request.method_string());
  seen.target = std::string(request.target());
  for (const auto& field : request) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // A header that occurs twice keeps its last value.
    seen.headers[name] = std::string(field.value());
  }
  seen.body = request.body();
  return seen;
}

}  // namespace

struct LoopbackHttpServer::Impl {
  Handler handler;
  Transport transport;
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::thread acceptThread;
  mutable std::mutex lock;
  std::list<std::shared_ptr<tcp::socket>> sockets;
  std::list<std::thread> connections;
  std::vector<SeenRequest> requests;
  std::string certificatePem;
  bool stopping = false;

  void Accept() {
    for (;;) {
      auto socket = std::make_shared<tcp::socket>(io);
      beast::error_code error;
      acceptor.accept(*socket, error);
      // Checking the flag and adding the socket under one lock leaves no gap: either the
      // destructor finds the socket in the list and shuts it down, or this loop sees the flag and
      // drops it.
      std::lock_guard<std::mutex> guard(lock);
      if (error || stopping) return;
      sockets.push_back(socket);
      connections.emplace_back(
          [this, socket] { transport == Transport::Plain ? ServePlain(*socket) : ServeTls(*socket); });
    }
  }

  void ServePlain(tcp::socket& socket) { Serve(socket); }

  void ServeTls(tcp::socket& socket) {
    // The TLS stream only borrows the socket, so shutting down the listed socket also ends a
    // blocked TLS read.
    asio::ssl::stream<tcp::socket&> stream(socket, tls);
    beast::error_code error;
    stream.handshake(asio::ssl::stream_base::server, error);
    if (!error) Serve(stream);
  }

  template <typename Stream>
  void Serve(Stream& stream) {
    // Kept across requests, because a read may take in bytes of the next request that must not be
    // lost.
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> request;
      beast::error_code error;
      http::read(stream, buffer, request, error);
      if (error) return;
      const SeenRequest seen = Seen(request);
      {
        std::lock_guard<std::mutex> guard(lock);
        // Recorded before the handler runs, so a test can see the request while its reply is held
        // back.
        requests.push_back(seen);
      }
      const Reply reply = handler(seen);
      if (!reply.raw.empty()) {
        asio::write(stream, asio::buffer(reply.raw), error);
        return;
      }
      http::response<http::string_body> response{static_cast<http::status>(reply.status), request.version()};
      for (const auto& [name, value] : reply.headers) response.set(name, value);
      response.body() = reply.body;
      if (request.method() == http::verb::head) {
        // A HEAD reply announces the length of the body but sends the header alone: for a body of
        // 5 bytes, Content-Length is 5 and nothing follows. The length must be set before the body
        // is cleared.
        response.content_length(reply.body.size());
        response.body().clear();
        http::response_serializer<http::string_body> serializer(response);
        serializer.split(true);
        http::write_header(stream, serializer, error);
      } else {
        response.prepare_payload();
        http::write(stream, response, error);
      }
      if (error || !request.keep_alive()) return;
    }
  }
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, Transport transport) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->transport = transport;
  if (transport != Transport::Plain) impl_->certificatePem = UseSelfSignedCertificate(impl_->tls);
  if (transport == Transport::SelfSignedTlsAskingClientCertificate) {
    impl_->tls.set_verify_mode(asio::ssl::verify_peer);
    // Asking for verification makes the server request a certificate; this callback accepts
    // whichever one arrives, and the mode lets a client without one continue.
    impl_->tls.set_verify_callback([](bool, asio::ssl::verify_context&) { return true; });
  }
  // Port 0 lets the system pick a free port, which Port() reads back from the acceptor.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->acceptThread = std::thread([impl = impl_.get()] { impl->Accept(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->stopping = true;
    beast::error_code ignored;
    // Connection threads blocked in a read return with an error, which ends their loops.
    for (const auto& socket : impl_->sockets) socket->shutdown(tcp::socket::shutdown_both, ignored);
  }
  // Wakes the blocked accept with a connection of our own.
  tcp::socket poke(impl_->io);
  beast::error_code ignored;
  poke.connect(impl_->acceptor.local_endpoint(), ignored);
  // Only the accept thread adds connections, so once it has ended the list can be walked without
  // the lock.
  impl_->acceptThread.join();
  for (std::thread& connection : impl_->connections) connection.join();
}

std::uint16_t LoopbackHttpServer::Port() const { return impl_->acceptor.local_endpoint().port(); }

std::vector<SeenRequest> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->requests;
}

const std::string& LoopbackHttpServer::CertificatePem() const { return impl_->certificatePem; }

std::uint16_t LoopbackHttpServer::RefusedPort() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

std::string Compress(const std::string& data, int windowBits) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // The buffer covers the worst-case size, so a single finishing call can write everything; the
  // string is then cut to the bytes produced.
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace lumvik_test
