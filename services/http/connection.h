// IConnection and ConnectionImpl: one data connection that a request waits
// for and sends through.
//
// The connection manager makes a connection in state 0 (connecting) and a
// worker thread of the manager brings it up; its statuses arrive on the UI
// thread (through the manager's status signal), where the connection stores
// them and tells its subscribers. Held through boost::intrusive_ptr; the last
// release gives the platform connection back (the platform may keep it up for
// the next one).
//
// Threads: statuses and subscribers on the UI thread; the worker only stores
// the platform handle; WaitForConnection may be called from any thread but
// the UI thread (which delivers the statuses it waits for).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/intrusive_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "foundation/script/intrusive.h"
#include "foundation/string/bstring.h"
#include "foundation/string/optional.h"
#include "platform/connmgr/connmgr.h"
#include "services/http/cached_network_settings.h"
#include "services/http/status.h"

namespace Lumvik::Services {

class IConnection : public IntrusiveCounted {
 public:
  using StatusSubscriber = std::function<void(ConnectionStatus)>;

  virtual ~IConnection() = default;
  // The subscriber is told every later status change; disconnect the answer to stop.
  virtual boost::signals2::connection SubscribeStatus(StatusSubscriber subscriber) = 0;
  // The proxy server to send through, absent for a direct connection.
  virtual calvane::optional<BString> GetProxy() = 0;
  // Blocks until the connection is up (1) or has failed (3); returns which.
  virtual ConnectionStatus WaitForConnection() = 0;
};

inline void intrusive_ptr_add_ref(IConnection* connection) noexcept { IntrusiveAddRef(connection); }
inline void intrusive_ptr_release(IConnection* connection) noexcept { IntrusiveRelease(connection); }

using ConnectionPtr = boost::intrusive_ptr<IConnection>;

class ConnectionImpl final : public IConnection {
 public:
  // `madeDuringTrial`: made while the manager tried the alternate path, which
  // then decides `trialIgnoreProxy` for it. `settings`: the manager's, shared
  // because a connection may outlive its manager.
  ConnectionImpl(std::int32_t id, bool madeDuringTrial, bool trialIgnoreProxy,
                 std::shared_ptr<CachedNetworkSettings> settings);
  ~ConnectionImpl() override;

  boost::signals2::connection SubscribeStatus(StatusSubscriber subscriber) override;
  calvane::optional<BString> GetProxy() override;
  ConnectionStatus WaitForConnection() override;

  // The manager's status signal (UI thread): statuses of other connections are ignored.
  void OnManagerStatus(ConnectionStatus status, std::int32_t connectionId);
  // Kept until this connection goes, so the manager never calls a dead connection.
  void KeepManagerSubscription(boost::signals2::connection subscription);
  // Set by the manager's worker once the platform connection is up.
  void SetPlatformHandle(connmgr::Handle handle);
  connmgr::Handle PlatformHandle() const;

  std::int32_t Id() const { return m_Id; }
  bool MadeDuringTrial() const { return m_MadeDuringTrial; }

 private:
  boost::signals2::signal<void(ConnectionStatus)> m_StatusChanged;
  boost::signals2::scoped_connection m_ManagerSubscription;
  mutable std::mutex m_Lock;  // guards the platform handle and the status
  std::condition_variable m_Settled;
  connmgr::Handle m_Platform = connmgr::kInvalidConnection;
  const std::int32_t m_Id;
  ConnectionStatus m_Status = ConnectionStatus_Connecting;
  const bool m_MadeDuringTrial;
  const bool m_TrialIgnoreProxy;
  const std::shared_ptr<CachedNetworkSettings> m_Settings;
};

}  // namespace Lumvik::Services
