// Test face of the WinInet stand-in (never called by the system itself):
// sends a host's requests to a loopback port, so tests never leave the
// machine, and lets a test trust the certificate it made. One Control lives at
// a time; when it goes the mappings and trust are forgotten. Thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace wininet::testing {

class Control {
 public:
  Control();
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Connections to `host` (any case) on `port` go to 127.0.0.1:`loopbackPort`;
  // TLS still checks the certificate against `host`.
  void MapHost(const std::string& host, std::uint16_t port, std::uint16_t loopbackPort);
  // Certificates signed by this PEM file count as trusted (TLS stays verified).
  void TrustCertificates(const std::string& pemFile);
  // Transfers the worker runs now.
  int RunningTransfers();
};

}  // namespace wininet::testing
