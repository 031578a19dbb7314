// Test face of the Connection Manager stand-in (never called by the system
// itself): switches networks, sets their proxies, holds back readiness and
// records the connection requests. One Control lives at a time; while it
// lives calls are recorded, and when it goes the device's defaults are back
// (only Internet up, no proxy, ready, nothing recorded). Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/connmgr/connmgr.h"

namespace connmgr::testing {

// One ConnMgrEstablishConnectionSync call as it was asked.
struct EstablishCall {
  GUID network;
  DWORD proxyFlags = 0;
  std::intptr_t parameter = 0;
};

class Control {
 public:
  Control();
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  void SetNetworkUp(const GUID& network, bool up);
  // The proxy of a network (type CONNMGR_PROXY_*; an empty server removes it).
  void SetProxy(const GUID& network, DWORD type, const std::u16string& server);
  // While held back, the ready event is not signalled.
  void HoldBackReadiness(bool heldBack);
  // What the detailed status lists from now on, instead of the machine's interfaces.
  void SetDetailedStatus(const std::vector<CONNMGR_CONNECTION_DETAILED_STATUS>& connections);
  std::vector<EstablishCall> EstablishCalls();
  // Connections established and not released yet.
  int OpenConnections();
};

}  // namespace connmgr::testing
