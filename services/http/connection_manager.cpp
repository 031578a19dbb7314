/*
 * Takes a connection from request to final status. GetConnection ties a new connection to the
 * status signal and queues Establish on a worker; its results, like those of the status window, go
 * through PostStatus to the main dispatcher, where the signal offers them to the connections and
 * the matching id picks its own. ShouldTryAlternatePath opens a trial that
 * ReportAlternatePathResult closes; their shared state has no lock and relies on the single
 * calling thread.
 */
#include "services/http/connection_manager.h"

#include <array>

#include "foundation/dispatch/dispatcher.h"
#include "platform/text/case.h"
#include "services/http/network_settings.h"

namespace Lumvik::Services {
namespace {

constexpr std::uint32_t kReadyWaitMs = 10000;
constexpr std::uint32_t kEstablishTimeoutMs = 60000;
constexpr std::uint32_t kDefaultProxyFlags =
    connmgr::CONNMGR_FLAG_PROXY_HTTP | connmgr::CONNMGR_FLAG_PROXY_SOCKS4 | connmgr::CONNMGR_FLAG_PROXY_SOCKS5;

constexpr std::array<connmgr::GUID, 4> kNetworks = {connmgr::IID_DestNetInternet, connmgr::IID_DestNetCorp,
                                                    connmgr::IID_DestNetWAP, connmgr::IID_DestNetSecureWAP};

void WaitUntilPlatformReady() {
  const drivers::Handle ready = connmgr::ConnMgrApiReadyEvent();
  if (ready == drivers::kInvalidHandle) return;
  // The result is not looked at: after a timeout the manager carries on as if the platform were
  // ready.
  drivers::WaitForSingleObject(ready, kReadyWaitMs);
  drivers::CloseHandle(ready);
}

connmgr::Handle EstablishSync(const connmgr::GUID& network, std::int32_t connectionId, std::uint32_t proxyFlags) {
  connmgr::CONNMGR_CONNECTIONINFO request;
  request.dwParams = connmgr::CONNMGR_PARAM_GUIDDESTNET;
  request.dwFlags = proxyFlags;
  request.dwPriority = connmgr::CONNMGR_PRIORITY_USERINTERACTIVE;
  request.guidDestNet = network;
  request.lParam = connectionId;
  connmgr::Handle connection = connmgr::kInvalidConnection;
  std::uint32_t status = 0;
  const auto result = connmgr::ConnMgrEstablishConnectionSync(&request, &connection, kEstablishTimeoutMs, &status);
  if (wintypes::Failed(result) || status != connmgr::CONNMGR_STATUS_CONNECTED) return connmgr::kInvalidConnection;
  return connection;
}

// Only `text` is lowered, so `part` must be given in lower case: "LOCALHOST:1080" matches
// u"localhost".
bool Contains(std::u16string_view text, std::u16string_view part) {
  return text::ToLower(text).find(part) != std::u16string::npos;
}

// A SOCKS proxy on the device itself: its traffic would never leave the phone.
bool HasLocalSocksProxy(connmgr::Handle connection) {
  const auto proxy = NetworkSettings::ReadProxy(connection);
  if (!proxy) return false;
  const bool socks = proxy->type == connmgr::CONNMGR_PROXY_SOCKS4 || proxy->type == connmgr::CONNMGR_PROXY_SOCKS5;
  return socks && (Contains(proxy->server.view(), u"localhost") || Contains(proxy->server.view(), u"127.0.0.1"));
}

}  // namespace

ConnectionManager::ConnectionManager() : m_PostingId(Dispatcher::GetMain().NewId()) {
  WaitUntilPlatformReady();
  // The window's thread may call PostStatus as soon as it runs, so the posting id has to exist
  // before this.
  m_StatusWindow = std::make_unique<ConnectionStatusWindow>(
      [this](ConnectionStatus status, std::int32_t connectionId) { PostStatus(status, connectionId); });
}

ConnectionManager::~ConnectionManager() {
  // The order matters: first the window's thread and then the workers end, so nothing can post any
  // more; only then does Cancel take back the posts still queued, whose callbacks hold `this`. The
  // dispatcher may already be gone here, hence Find and the null test.
  m_StatusWindow.reset();
  m_Workers.Stop();
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_PostingId);
}

ConnectionPtr ConnectionManager::GetConnection() {
  auto* connection = new ConnectionImpl(m_NextConnectionId++, m_AlternatePath.trialActive,
                                        m_AlternatePath.trialIgnoreProxy, m_Settings);
  const ConnectionPtr counted(connection);
  // The slot holds a plain pointer on purpose. A counted one would keep the connection alive
  // through its own subscription, which ends only when the connection does.
  connection->KeepManagerSubscription(m_StatusSignal.connect(
      [connection](ConnectionStatus status, std::int32_t id) { connection->OnManagerStatus(status, id); }));
  const bool allowLocalHostProxy = m_Settings->Read(NetworkSettings::kAllowLocalHostProxy).value_or(0) == 1;
  // The job owns a reference, so the connection outlives the attempt even when the caller drops it
  // early.
  m_Workers.Run(
      [this, counted, allowLocalHostProxy] { Establish(static_cast<ConnectionImpl&>(*counted), allowLocalHostProxy); });
  return counted;
}

void ConnectionManager::Establish(ConnectionImpl& connection, bool allowLocalHostProxy) {
  for (const connmgr::GUID& network : kNetworks) {
    // Stopping is noticed only between attempts, and then no status is posted. With four networks,
    // two attempts each at most and a 60-second timeout per attempt, the timeouts of a full round
    // add up to 480 seconds.
    if (m_Workers.Stopping()) return;
    const connmgr::Handle accepted = TryNetwork(network, connection.Id(), allowLocalHostProxy);
    if (accepted == connmgr::kInvalidConnection) continue;
    // Stored before the statuses are posted, so whoever learns of state 1 already finds the handle
    // and can read the proxy.
    connection.SetPlatformHandle(accepted);
    PostStatus(ConnectionStatus_Connecting, connection.Id());
    PostStatus(ConnectionStatus_Connected, connection.Id());
    return;
  }
  PostStatus(ConnectionStatus_Disconnected, connection.Id());
}

connmgr::Handle ConnectionManager::TryNetwork(const connmgr::GUID& network, std::int32_t connectionId,
                                              bool allowLocalHostProxy) {
  // Read for each network anew, so a change of the flags applies from the next network on. Without
  // a stored value HTTP, SOCKS4 and SOCKS5 proxies are all asked for.
  const std::uint32_t proxyFlags = m_Settings->Read(NetworkSettings::kOverrideFlags).value_or(kDefaultProxyFlags);
  const connmgr::Handle connection = EstablishSync(network, connectionId, proxyFlags);
  if (connection == connmgr::kInvalidConnection || allowLocalHostProxy || !HasLocalSocksProxy(connection))
    return connection;
  // The refused connection is given back before the same network is asked again. The second answer
  // is not tested for a local SOCKS proxy, since only the HTTP flag is passed.
  connmgr::ConnMgrReleaseConnection(connection, 1);
  if (m_Workers.Stopping()) return connmgr::kInvalidConnection;
  return EstablishSync(network, connectionId, connmgr::CONNMGR_FLAG_PROXY_HTTP);
}

void ConnectionManager::PostStatus(ConnectionStatus status, std::int32_t connectionId) {
  Dispatcher::GetMain().Post(m_PostingId, [this, status, connectionId] { m_StatusSignal(status, connectionId); });
}

bool ConnectionManager::ShouldTryAlternatePath(IConnection& connection) {
  if (m_AlternatePath.trialActive) return true;
  // `decided` is never reset, so a manager runs at most one finished trial and repeats its result
  // from then on.
  if (m_AlternatePath.decided) return m_AlternatePath.lastResult;
  const auto* ours = dynamic_cast<ConnectionImpl*>(&connection);
  // Without a proxy there is nothing to invert; no trial starts and nothing is decided, so a later
  // call may still start one.
  if (!ours || !NetworkSettings::ReadProxy(ours->PlatformHandle())) return false;
  // The inverse of the stored choice: 0 or an absent value gives true, 1 gives false.
  m_AlternatePath.trialIgnoreProxy = m_Settings->Read(NetworkSettings::kIgnoreProxy).value_or(0) == 0;
  m_AlternatePath.trialActive = true;
  return true;
}

void ConnectionManager::ReportAlternatePathResult(IConnection& connection, bool succeeded) {
  const auto* ours = dynamic_cast<ConnectionImpl*>(&connection);
  // Results of connections made before the trial say nothing about the inverted setting, and
  // results after the first come too late; both are dropped.
  if (!m_AlternatePath.trialActive || !ours || !ours->MadeDuringTrial()) return;
  // With 0 stored, a successful trial writes 1 and later connections skip the proxy. A failed one
  // writes nothing, so they go back to the stored value.
  if (succeeded) m_Settings->Write(NetworkSettings::kIgnoreProxy, m_AlternatePath.trialIgnoreProxy ? 1 : 0);
  m_AlternatePath.trialActive = false;
  m_AlternatePath.decided = true;
  m_AlternatePath.lastResult = succeeded;
}

}  // namespace Lumvik::Services
