/*
 * Checks how ConnectionManager brings up connections on a simulated platform and passes their
 * statuses to subscribers. Most tests prepare the platform's networks or proxy, then call Settle,
 * which gets a connection and runs the UI thread until it is connected or disconnected. The
 * platform control afterwards tells which attempts were made and with what flags. Settings travel
 * through the registry, so a written value counts only once its notification has arrived. The last
 * tests cover the manager's lifetime: going before its connections, and being made before the
 * platform is ready.
 */
#include "services/http/connection_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/connmgr/test_control.h"
#include "platform/text/utf.h"
#include "platform/windows/windows.h"
#include "services/http/network_settings.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

using namespace Lumvik::Services;

namespace {

class ConnectionManagerTest : public RegistryFixture {
 protected:
  void TearDown() override {
    manager_.reset();  // its settings watches close on this test's registry
    RegistryFixture::TearDown();
  }

  // A setting written from outside the manager, in effect once the registry reported it.
  void WriteSetting(const char16_t* name, std::uint32_t value) {
    NetworkSettings::Write(name, value);
    ASSERT_TRUE(AwaitEarlierNotifications());
  }

  // Gets a connection and runs the UI thread until it settles; the statuses it saw.
  std::vector<ConnectionStatus> Settle(ConnectionPtr& connection) {
    std::vector<ConnectionStatus> statuses;
    connection = manager_->GetConnection();
    // Subscribing after GetConnection misses nothing, since statuses are delivered only when the
    // UI thread runs. The subscription ends with this function, so later statuses cannot reach the
    // local vector.
    const boost::signals2::scoped_connection subscription =
        connection->SubscribeStatus([&](ConnectionStatus status) { statuses.push_back(status); });
    // Connecting and Suspended are passing states and do not stop the wait.
    EXPECT_TRUE(ui_.RunUntil([&] {
      return !statuses.empty() &&
             (statuses.back() == ConnectionStatus_Connected || statuses.back() == ConnectionStatus_Disconnected);
    }));
    return statuses;
  }

  MainDispatcher ui_;
  connmgr::testing::Control network_;
  // Declared after the dispatcher and the platform control, so it is built once both exist and
  // would be destroyed before them.
  std::unique_ptr<ConnectionManager> manager_ = std::make_unique<ConnectionManager>();
};

TEST_F(ConnectionManagerTest, SocksProxyOnTheDeviceIsRefusedUnlessAllowed) {
  struct Case {
    wintypes::DWORD type;
    const char16_t* server;
    bool allowed;
    std::vector<wintypes::DWORD> flagsAsked;
    const char16_t* proxy;  // null: none
  };
  // Only a SOCKS proxy on the device itself is refused: an HTTP proxy there and a SOCKS proxy
  // elsewhere are both kept. A refusal shows as a second attempt, asked with 1 instead of 13,
  // whose connection has no proxy. "LocalHost" shows that the name is compared without regard to
  // case.
  const std::vector<Case> cases = {
      {connmgr::CONNMGR_PROXY_SOCKS5, u"localhost:1080", false, {13, 1}, nullptr},
      {connmgr::CONNMGR_PROXY_SOCKS4, u"127.0.0.1:1080", false, {13, 1}, nullptr},
      {connmgr::CONNMGR_PROXY_SOCKS5, u"LocalHost:1080", false, {13, 1}, nullptr},
      {connmgr::CONNMGR_PROXY_SOCKS4, u"127.0.0.1:1080", true, {13}, u"127.0.0.1:1080"},
      {connmgr::CONNMGR_PROXY_HTTP, u"127.0.0.1:8080", false, {13}, u"127.0.0.1:8080"},
      {connmgr::CONNMGR_PROXY_SOCKS5, u"proxy.example:1080", false, {13}, u"proxy.example:1080"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(text::Utf16ToUtf8(test.server));
    // A control for each case, so the calls read below are this case's alone.
    connmgr::testing::Control fresh;
    fresh.SetProxy(connmgr::IID_DestNetInternet, test.type, test.server);
    // Written in every case, or the permission given in the fourth would still hold in the fifth.
    WriteSetting(NetworkSettings::kAllowLocalHostProxy, test.allowed ? 1 : 0);
    ConnectionPtr connection;
    // The second attempt after a refused proxy is not visible to subscribers: the statuses are the
    // same as for a single one.
    EXPECT_EQ(Settle(connection), (std::vector{ConnectionStatus_Connecting, ConnectionStatus_Connected}));
    std::vector<wintypes::DWORD> flags;
    for (const auto& call : fresh.EstablishCalls()) {
      EXPECT_TRUE(call.network == connmgr::IID_DestNetInternet);
      flags.push_back(call.proxyFlags);
    }
    EXPECT_EQ(flags, test.flagsAsked);
    const auto proxy = connection->GetProxy();
    EXPECT_EQ(proxy.engaged, test.proxy != nullptr);
    if (test.proxy) {
      EXPECT_EQ(proxy.value, BString(test.proxy));
    }
  }
}

TEST_F(ConnectionManagerTest, TriesEveryNetworkInTurnAndFailsWhenNoneComesUp) {
  network_.SetNetworkUp(connmgr::IID_DestNetInternet, false);
  ConnectionPtr connection;
  // With no network up, Connecting is never reported.
  EXPECT_EQ(Settle(connection), std::vector{ConnectionStatus_Disconnected});
  EXPECT_EQ(network_.EstablishCalls().size(), 4u);
  EXPECT_EQ(connection->WaitForConnection(), ConnectionStatus_Disconnected);

  network_.SetNetworkUp(connmgr::IID_DestNetWAP, true);
  WriteSetting(NetworkSettings::kOverrideFlags, 1);  // read before: the change must still take effect
  EXPECT_EQ(Settle(connection), (std::vector{ConnectionStatus_Connecting, ConnectionStatus_Connected}));
  const auto calls = network_.EstablishCalls();
  // Four calls come from the failed connection and three from this one: the WAP network is the
  // third tried, and the search stops there.
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_TRUE(calls.back().network == connmgr::IID_DestNetWAP);
  EXPECT_EQ(calls.back().proxyFlags, 1u);
  EXPECT_EQ(calls.back().parameter, 2);  // the connection id
}

TEST_F(ConnectionManagerTest, SuccessfulTrialStoresTheInvertedIgnoreProxyAndDecidesForGood) {
  ConnectionPtr direct;
  Settle(direct);
  EXPECT_FALSE(manager_->ShouldTryAlternatePath(*direct));  // no proxy: no trial

  network_.SetProxy(connmgr::IID_DestNetInternet, connmgr::CONNMGR_PROXY_HTTP, u"proxy.example:8080");
  ConnectionPtr proxied;
  Settle(proxied);
  EXPECT_EQ(proxied->GetProxy().value, BString(u"proxy.example:8080"));
  // Saying yes also starts the trial: the next connection is made without the proxy although the
  // platform still offers it.
  EXPECT_TRUE(manager_->ShouldTryAlternatePath(*proxied));

  ConnectionPtr trial;
  Settle(trial);
  EXPECT_FALSE(trial->GetProxy().engaged);
  manager_->ReportAlternatePathResult(*proxied, false);  // not made during the trial: ignored
  // Nothing is stored yet, so the report on the proxied connection neither set the value nor ended
  // the trial.
  EXPECT_FALSE(NetworkSettings::Read(NetworkSettings::kIgnoreProxy));
  manager_->ReportAlternatePathResult(*trial, true);
  EXPECT_EQ(NetworkSettings::Read(NetworkSettings::kIgnoreProxy), 1u);

  ConnectionPtr later;
  Settle(later);
  EXPECT_FALSE(later->GetProxy().engaged);                // the stored setting now holds
  EXPECT_TRUE(manager_->ShouldTryAlternatePath(*later));  // the decided result, no new trial
  ConnectionPtr afterDecision;
  Settle(afterDecision);
  // A failure reported after the decision does not undo it; the stored value stays 1.
  manager_->ReportAlternatePathResult(*afterDecision, false);
  EXPECT_EQ(NetworkSettings::Read(NetworkSettings::kIgnoreProxy), 1u);
}

TEST_F(ConnectionManagerTest, PlatformStatusesPostedToTheStatusWindowReachTheConnection) {
  // Several platform codes fall together into one status. A code with no counterpart gives
  // nullopt, so there is no status to pass on.
  const std::pair<std::uint32_t, std::optional<ConnectionStatus>> mapping[] = {
      {0x10, ConnectionStatus_Connected},
      {0x11, ConnectionStatus_Suspended},
      {0x26, ConnectionStatus_Suspended},
      {0x21, ConnectionStatus_Disconnected},
      {0x80, ConnectionStatus_Disconnected},
      {0x40, ConnectionStatus_Connecting},
      {0x00, std::nullopt},
  };
  for (const auto& [platform, status] : mapping) {
    EXPECT_EQ(ConnectionStatusWindow::FromPlatformStatus(platform), status) << platform;
  }

  ConnectionPtr connection;
  // Brings the connection up first, so its own Connecting and Connected are over before the new
  // subscription starts recording.
  Settle(connection);
  std::vector<ConnectionStatus> statuses;
  const boost::signals2::scoped_connection subscription =
      connection->SubscribeStatus([&](ConnectionStatus status) { statuses.push_back(status); });
  const win::HWND window = win::FindWindow(u"Invisible Connection Status", u"Invisible Connection Status Window");
  ASSERT_NE(window, 0u);
  // The last argument is the connection's id. This test's only connection has id 1.
  win::PostMessage(window, ConnectionStatusWindow::kStatusMessage, 0x25, 2);  // another connection
  win::PostMessage(window, ConnectionStatusWindow::kStatusMessage, 0x25, 1);
  ASSERT_TRUE(ui_.RunUntil([&] { return !statuses.empty(); }));
  // 0x25 is not in the table above; it arrives as Suspended, like 0x26.
  EXPECT_EQ(statuses, std::vector{ConnectionStatus_Suspended});
}

TEST_F(ConnectionManagerTest, ManagerGoingFirstLeavesItsConnectionsSafe) {
  ConnectionPtr connection = manager_->GetConnection();
  std::vector<ConnectionStatus> statuses;
  const boost::signals2::scoped_connection subscription =
      connection->SubscribeStatus([&](ConnectionStatus status) { statuses.push_back(status); });
  manager_.reset();  // joins the worker; its posts are cancelled
  // Runs whatever is still queued for the UI thread, to show that no status comes from a manager
  // that is gone.
  ui_.RunPending();
  EXPECT_TRUE(statuses.empty());
  connection.reset();
  // The connection outlived its manager, and releasing it still closed the platform's side.
  EXPECT_EQ(network_.OpenConnections(), 0);
}

}  // namespace

// A manager made before the platform is ready waits for its ready event.
TEST_F(ConnectionManagerTest, ConstructionWaitsUntilThePlatformIsReady) {
  // The fixture has already made a manager; it goes first so that the new one is constructed while
  // readiness is held back.
  manager_.reset();
  network_.HoldBackReadiness(true);
  constexpr auto kReadyAfter = std::chrono::milliseconds(300);
  // The constructor blocks this thread, so another one has to declare the platform ready.
  std::thread platform([&] {
    std::this_thread::sleep_for(kReadyAfter);
    network_.HoldBackReadiness(false);
  });
  const auto start = std::chrono::steady_clock::now();
  manager_ = std::make_unique<ConnectionManager>();
  const auto waited = std::chrono::steady_clock::now() - start;
  platform.join();
  EXPECT_GE(waited, kReadyAfter);
  // Well under the ten seconds after which the manager gives up, so it was the ready event that
  // ended the wait.
  EXPECT_LT(waited, std::chrono::seconds(5));
}

// A platform that never gets ready costs the ten-second wait, and the manager
// then works as usual.
TEST_F(ConnectionManagerTest, APlatformNeverReadyIsGivenUpOnAfterTenSeconds) {
  manager_.reset();
  network_.HoldBackReadiness(true);
  const auto start = std::chrono::steady_clock::now();
  manager_ = std::make_unique<ConnectionManager>();
  const auto waited = std::chrono::steady_clock::now() - start;
  // A tenth of a second below ten, to allow for timer inaccuracy.
  EXPECT_GE(waited, std::chrono::milliseconds(9900));
  EXPECT_LT(waited, std::chrono::seconds(30));
  ConnectionPtr connection;
  // Readiness is still held back here, yet the connection comes up.
  EXPECT_EQ(Settle(connection).back(), ConnectionStatus_Connected);
}
