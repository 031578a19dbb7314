/*
 * Carries each status from the manager's signal to the subscribers and to threads blocked in
 * WaitForConnection, and the platform handle from the worker to GetProxy. One mutex covers status
 * and handle, and subscribers are called outside it.
 */
#include "services/http/connection.h"

#include "services/http/network_settings.h"

namespace Lumvik::Services {

ConnectionImpl::ConnectionImpl(std::int32_t id, bool madeDuringTrial, bool trialIgnoreProxy,
                               std::shared_ptr<CachedNetworkSettings> settings)
    : m_Id(id),
      m_MadeDuringTrial(madeDuringTrial),
      m_TrialIgnoreProxy(trialIgnoreProxy),
      m_Settings(std::move(settings)) {}

ConnectionImpl::~ConnectionImpl() {
  if (m_Platform != connmgr::kInvalidConnection) connmgr::ConnMgrReleaseConnection(m_Platform, 1);
}

boost::signals2::connection ConnectionImpl::SubscribeStatus(StatusSubscriber subscriber) {
  return m_StatusChanged.connect(std::move(subscriber));
}

calvane::optional<BString> ConnectionImpl::GetProxy() {
  // A connection made during a trial keeps the choice it was made with; any other reads the
  // setting at each call, and an absent value counts as 0, so the proxy is used.
  const bool ignoreProxy =
      m_MadeDuringTrial ? m_TrialIgnoreProxy : m_Settings->Read(NetworkSettings::kIgnoreProxy).value_or(0) == 1;
  if (ignoreProxy) return {};
  const auto proxy = NetworkSettings::ReadProxy(PlatformHandle());
  if (!proxy) return {};
  return proxy->server;
}

ConnectionStatus ConnectionImpl::WaitForConnection() {
  std::unique_lock<std::mutex> lock(m_Lock);
  // The predicate is tested before sleeping, so a status that settled earlier returns at once.
  // Suspended does not end the wait.
  m_Settled.wait(
      lock, [this] { return m_Status == ConnectionStatus_Connected || m_Status == ConnectionStatus_Disconnected; });
  return m_Status;
}

void ConnectionImpl::OnManagerStatus(ConnectionStatus status, std::int32_t connectionId) {
  if (connectionId != m_Id) return;
  const ConnectionPtr self(this);  // a subscriber may drop the last other reference
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Status = status;
  }
  // Raised after the lock is released: a subscriber that calls GetProxy takes the same
  // non-recursive mutex and would deadlock.
  m_StatusChanged(status);
  if (status == ConnectionStatus_Connected || status == ConnectionStatus_Disconnected) m_Settled.notify_all();
}

void ConnectionImpl::KeepManagerSubscription(boost::signals2::connection subscription) {
  m_ManagerSubscription = subscription;
}

void ConnectionImpl::SetPlatformHandle(connmgr::Handle handle) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Platform = handle;
}

connmgr::Handle ConnectionImpl::PlatformHandle() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Platform;
}

}  // namespace Lumvik::Services
