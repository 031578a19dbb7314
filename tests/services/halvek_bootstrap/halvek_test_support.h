// What the bootstrap's tests share: a server reply held back until the test
// opens its gate, and a fresh registry with the UI thread, the networks and
// WinInet's test faces, and a bootstrap HTTP client of the test's own.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "platform/connmgr/test_control.h"
#include "platform/wininet/test_control.h"
#include "services/halvek_bootstrap/halvek_http_client.h"
#include "tests/support/gate.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/trusted_server.h"
#include "tests/support/ui_thread.h"

namespace halvektest {

using lumvik_test::Gate;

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
  void Trust(const lumvik_test::LoopbackHttpServer& server) { lumvik_test::TrustServer(internet_, server, root_); }

  MainDispatcher ui_;
  connmgr::testing::Control network_;
  wininet::testing::Control internet_;
  boost::intrusive_ptr<Lumvik::Services::HTTP::CHalvekHTTPClient> client_;
};

}  // namespace halvektest
