// What the bootstrap's tests share: a server reply held back until the test
// opens its gate, and a fresh registry with the UI thread, the networks and
// WinInet's test faces, and a bootstrap HTTP client of the test's own.
#pragma once

#include <condition_variable>
#include <fstream>
#include <mutex>

#include <boost/intrusive_ptr.hpp>

#include "platform/connmgr/test_control.h"
#include "platform/wininet/test_control.h"
#include "services/halvek_bootstrap/halvek_http_client.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

namespace halvektest {

class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

class NetworkFixture : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    client_.reset(new Lumvik::Services::HTTP::CHalvekHTTPClient);
  }
  void TearDown() override {
    client_.reset();
    RegistryFixture::TearDown();
  }
  // WinInet trusts the server's self-signed certificate from now on.
  void Trust(const lumvik_test::LoopbackHttpServer& server) {
    const std::filesystem::path pem = root_ / "trusted.pem";
    std::ofstream(pem) << server.CertificatePem();
    internet_.TrustCertificates(pem.string());
  }

  MainDispatcher ui_;
  connmgr::testing::Control network_;
  wininet::testing::Control internet_;
  boost::intrusive_ptr<Lumvik::Services::HTTP::CHalvekHTTPClient> client_;
};

}  // namespace halvektest
