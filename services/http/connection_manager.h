// IConnectionManager and ConnectionManager: bring up a data connection per
// request and choose its proxy.
//
// GetConnection answers at once with a connection in state 0; a worker thread
// tries the destination networks in turn (Internet, Work, WAP, Secure WAP) and
// reports 0 then 1, or 3 when none came up, through the main Dispatcher. A
// SOCKS proxy on the device itself is refused (the network is asked again for
// HTTP proxies only) unless the settings store allows it with
// "AllowLocalHostProxy". The alternate-path trial: when a request through a
// proxy cannot reach its server, the next connections invert "HTTP.IgnoreProxy";
// the first result reported for them decides, and a success stores the
// inverted value.
//
// The platform may also post statuses to the manager's status window.
//
// Threads: every operation on the UI thread. Establishing runs on the
// manager's worker pool (a request after request reuses its threads); a job
// touches only its own connection's platform handle and the settings, and
// never outlives the manager: its destructor stops the jobs (between
// attempts) and joins the threads.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/signals2/signal.hpp>

#include "services/http/cached_network_settings.h"
#include "services/http/connection.h"
#include "services/http/connection_status_window.h"
#include "services/http/worker_pool.h"

namespace Lumvik::Services {

class IConnectionManager {
 public:
  virtual ConnectionPtr GetConnection() = 0;
  virtual bool ShouldTryAlternatePath(IConnection& connection) = 0;
  virtual void ReportAlternatePathResult(IConnection& connection, bool succeeded) = 0;
  virtual ~IConnectionManager() = default;
};

class ConnectionManager final : public IConnectionManager {
 public:
  // Waits (at most ten seconds) until the platform's Connection Manager is
  // ready, then opens the status window (which may throw std::runtime_error).
  ConnectionManager();
  ~ConnectionManager() override;
  ConnectionManager(const ConnectionManager&) = delete;
  ConnectionManager& operator=(const ConnectionManager&) = delete;

  ConnectionPtr GetConnection() override;
  bool ShouldTryAlternatePath(IConnection& connection) override;
  void ReportAlternatePathResult(IConnection& connection, bool succeeded) override;

 private:
  // The job: brings the connection up or reports that it cannot.
  void Establish(ConnectionImpl& connection, bool allowLocalHostProxy);
  // The accepted platform connection, or kInvalidConnection.
  connmgr::Handle TryNetwork(const connmgr::GUID& network, std::int32_t connectionId, bool allowLocalHostProxy);
  void PostStatus(ConnectionStatus status, std::int32_t connectionId);

  std::int32_t m_NextConnectionId = 1;
  boost::signals2::signal<void(ConnectionStatus, std::int32_t)> m_StatusSignal;
  const std::int32_t m_PostingId;
  // "HTTP.OverrideFlags", "HTTP.IgnoreProxy" and the settings store's
  // "AllowLocalHostProxy" (a value of the same registry key).
  const std::shared_ptr<CachedNetworkSettings> m_Settings = std::make_shared<CachedNetworkSettings>();
  std::unique_ptr<ConnectionStatusWindow> m_StatusWindow;

  struct AlternatePath {
    bool trialActive = false;
    bool decided = false;
    bool trialIgnoreProxy = false;
    bool lastResult = false;
  } m_AlternatePath;
  WorkerPool m_Workers;  // last: its jobs use everything above
};

}  // namespace Lumvik::Services
