// Makes WinInet's stand-in trust a loopback server's self-signed certificate
// from now on (the certificate is written to a file in `folder`).
#pragma once

#include <filesystem>
#include <fstream>

#include "platform/wininet/test_control.h"
#include "tests/support/loopback_http_server.h"

namespace lumvik_test {

inline void TrustServer(wininet::testing::Control& internet, const LoopbackHttpServer& server,
                        const std::filesystem::path& folder) {
  const std::filesystem::path pem = folder / "trusted.pem";
  std::ofstream(pem) << server.CertificatePem();
  internet.TrustCertificates(pem.string());
}

}  // namespace lumvik_test
