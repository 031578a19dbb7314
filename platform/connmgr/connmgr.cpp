/*
 * Answers connection requests from a table of four networks in one lock-guarded state.
 * Establishing a connection looks up its destination and files a numbered entry; proxy queries and
 * releases later find that entry by its number, which is what the handle holds in place of an
 * address. The test face edits the same state, and the named ready event is brought in line with
 * it whenever readiness is asked for or changed. The detailed status ignores the network table and
 * lists either a replacement list or the machine's interfaces.
 */
#include "platform/connmgr/connmgr.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/connmgr/test_control.h"
#include "platform/stand_in/stand_in.h"

namespace connmgr {
namespace {

constexpr std::u16string_view kReadyEventName = u"ConnMgr API ready";

struct Network {
  Network(const GUID& id, bool up) : id(id), up(up) {}
  GUID id;
  bool up = false;
  DWORD proxyType = 0;
  std::u16string proxyServer;
};

struct Connection {
  GUID network;
  DWORD proxyFlags = 0;
};

struct Networks {
  Network list[4] = {
      {IID_DestNetInternet, true}, {IID_DestNetCorp, false}, {IID_DestNetWAP, false}, {IID_DestNetSecureWAP, false}};
  bool readinessHeldBack = false;
  std::map<std::uintptr_t, Connection> connections;
  std::vector<testing::EstablishCall> calls;
  // Unset means the machine's interfaces are listed; a set but empty list means no connections at
  // all.
  std::optional<std::vector<CONNMGR_CONNECTION_DETAILED_STATUS>> detailedStatus;

  // The result points into this object's own list, so it is used only while the caller holds the
  // lock.
  Network* Find(const GUID& id) {
    for (Network& network : list)
      if (network.id == id) return &network;
    return nullptr;
  }
};

struct Kept {
  // Starts at 1 so that the first connection's handle is not null.
  std::uintptr_t nextConnection = 1;
  drivers::Handle readyEvent = drivers::kInvalidHandle;  // kept open so its state lives on
};

stand_in::StandIn<Networks, Kept>& ConnMgr() { return stand_in::Everlasting<stand_in::StandIn<Networks, Kept>>(); }

// Taking the access object makes the caller hold the lock, so the flag cannot change between being
// read here and being applied to the event. The event is created on first use.
void UpdateReadyEvent(stand_in::StandIn<Networks, Kept>::Access& access) {
  Kept& kept = access.kept();
  if (kept.readyEvent == drivers::kInvalidHandle) kept.readyEvent = drivers::CreateEvent(kReadyEventName, true, false);
  if (access.test().readinessHeldBack) {
    drivers::ResetEvent(kept.readyEvent);
  } else {
    drivers::SetEvent(kept.readyEvent);
  }
}

// The proxy type a connection request's flags admit.
bool FlagsAllow(DWORD proxyFlags, DWORD proxyType) {
  switch (proxyType) {
    case CONNMGR_PROXY_HTTP: return (proxyFlags & CONNMGR_FLAG_PROXY_HTTP) != 0;
    case CONNMGR_PROXY_WAP: return (proxyFlags & CONNMGR_FLAG_PROXY_WAP) != 0;
    case CONNMGR_PROXY_SOCKS4: return (proxyFlags & CONNMGR_FLAG_PROXY_SOCKS4) != 0;
    case CONNMGR_PROXY_SOCKS5: return (proxyFlags & CONNMGR_FLAG_PROXY_SOCKS5) != 0;
    // Type 0, which a network has until a proxy is set, ends here and is refused whatever the
    // flags say.
    default: return false;
  }
}

// The interfaces that are up with an address, loopback aside, as network cards.
std::vector<CONNMGR_CONNECTION_DETAILED_STATUS> MachineInterfaces() {
  // getifaddrs gives one entry per address, so entries are counted by name: an interface with one
  // IPv4 and two IPv6 addresses becomes one record with a count of 3.
  std::map<std::string, DWORD> addresses;  // by interface name
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An entry may come without an address, so the pointer is tested before the family is read.
    if (!entry->ifa_addr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const int family = entry->ifa_addr->sa_family;
    // Other families, such as link-layer entries, are not counted, so an interface that is up but
    // has no IP address gets no record.
    if (family == AF_INET || family == AF_INET6) ++addresses[entry->ifa_name];
  }
  freeifaddrs(list);
  std::vector<CONNMGR_CONNECTION_DETAILED_STATUS> connections;
  for (const auto& [name, count] : addresses) {
    CONNMGR_CONNECTION_DETAILED_STATUS connection;
    connection.dwType = CM_CONNTYPE_NIC;
    connection.dwConnectionStatus = CONNMGR_STATUS_CONNECTED;
    connection.dwIPAddressCount = count;
    connections.push_back(connection);
  }
  return connections;
}

}  // namespace

drivers::Handle ConnMgrApiReadyEvent() {
  auto access = ConnMgr().Lock();
  UpdateReadyEvent(access);
  // A second handle to the same named event: the caller closes this one while the kept handle
  // stays open.
  return drivers::CreateEvent(kReadyEventName, true, false);
}

HRESULT ConnMgrEstablishConnectionSync(const CONNMGR_CONNECTIONINFO* request, Handle* connection, DWORD,
                                       DWORD* status) {
  if (!request || !connection || !status || request->cbSize != sizeof(CONNMGR_CONNECTIONINFO))
    return wintypes::E_INVALIDARG;
  auto access = ConnMgr().Lock();
  Networks& networks = access.test();
  // Recorded before the lookup, so requests that fail for want of a network are listed too, while
  // malformed ones rejected above are not.
  if (access.Recording()) networks.calls.push_back({request->guidDestNet, request->dwFlags, request->lParam});
  // Without the parameter bit the request's GUID is ignored and the Internet network is used,
  // although the recorded call still shows the GUID as given.
  const Network* network = (request->dwParams & CONNMGR_PARAM_GUIDDESTNET) ? networks.Find(request->guidDestNet)
                                                                           : networks.Find(IID_DestNetInternet);
  if (!network || !network->up) {
    *connection = kInvalidConnection;
    *status = CONNMGR_STATUS_CONNECTIONFAILED;
    return wintypes::E_FAIL;
  }
  const std::uintptr_t id = access.kept().nextConnection++;
  // The flags are kept because the proxy query arrives later with only the handle.
  networks.connections[id] = {network->id, request->dwFlags};
  *connection = reinterpret_cast<Handle>(id);
  *status = CONNMGR_STATUS_CONNECTED;
  return wintypes::S_OK;
}

HRESULT ConnMgrReleaseConnection(Handle connection, std::int32_t) {
  auto access = ConnMgr().Lock();
  // erase returns the number of entries removed, so releasing the same handle twice gives S_OK and
  // then E_INVALIDARG.
  return access.test().connections.erase(reinterpret_cast<std::uintptr_t>(connection)) ? wintypes::S_OK
                                                                                       : wintypes::E_INVALIDARG;
}

HRESULT ConnMgrProviderMessage(Handle connection, const GUID* provider, DWORD*, DWORD, DWORD, void* params,
                               DWORD size) {
  if (!provider || !(*provider == IID_ConnPrv_IProxyExtension) || !params || size != sizeof(PROXY_CONFIG))
    return wintypes::E_INVALIDARG;
  auto access = ConnMgr().Lock();
  Networks& networks = access.test();
  const auto found = networks.connections.find(reinterpret_cast<std::uintptr_t>(connection));
  if (found == networks.connections.end()) return wintypes::E_INVALIDARG;
  // Found without a null test because the stored GUID was copied from an entry of this fixed list.
  // Whether the network is still up is not asked.
  const Network* network = networks.Find(found->second.network);
  if (network->proxyServer.empty() || !FlagsAllow(found->second.proxyFlags, network->proxyType))
    return wintypes::E_FAIL;
  PROXY_CONFIG& config = *static_cast<PROXY_CONFIG*>(params);
  config = PROXY_CONFIG{};
  config.dwType = network->proxyType;
  config.dwEnable = 1;
  // Copies at most 255 units and adds no terminator; the zeroed config above supplies it, and
  // longer names are cut.
  network->proxyServer.copy(config.szProxyServer, std::size(config.szProxyServer) - 1);
  return wintypes::S_OK;
}

HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* buffer, DWORD* size) {
  if (!size) return wintypes::E_INVALIDARG;
  // The list is copied and the lock released at the end of this statement, so the interface scan
  // runs without holding it.
  std::optional<std::vector<CONNMGR_CONNECTION_DETAILED_STATUS>> replaced = ConnMgr().Lock().test().detailedStatus;
  std::vector<CONNMGR_CONNECTION_DETAILED_STATUS> connections = replaced ? *replaced : MachineInterfaces();
  if (connections.empty()) connections.emplace_back();
  const auto needed = static_cast<DWORD>(connections.size() * sizeof(CONNMGR_CONNECTION_DETAILED_STATUS));
  // With 24-byte records, three connections need 72 bytes: a null buffer or a size of 48 sets the
  // size to 72 and writes no record. On success the size is left as passed.
  if (!buffer || *size < needed) {
    *size = needed;
    return wintypes::E_OUTOFMEMORY;
  }
  for (std::size_t i = 0; i < connections.size(); ++i) {
    buffer[i] = connections[i];
    // The links point into the caller's buffer, so they hold only while the records stay where
    // they are.
    buffer[i].pNext = i + 1 < connections.size() ? &buffer[i + 1] : nullptr;
  }
  return wintypes::S_OK;
}

namespace testing {

Control::Control() { ConnMgr().StartRecording(); }

// The event is updated after the reset because it reflects the held-back flag; in the other order,
// a test that held readiness back would leave it unsignalled.
Control::~Control() {
  ConnMgr().Reset();
  auto access = ConnMgr().Lock();
  UpdateReadyEvent(access);
}

// Affects later requests only; connections already established on the network stay in the table.
void Control::SetNetworkUp(const GUID& network, bool up) { ConnMgr().Lock().test().Find(network)->up = up; }

void Control::SetProxy(const GUID& network, DWORD type, const std::u16string& server) {
  auto access = ConnMgr().Lock();
  Network* target = access.test().Find(network);
  target->proxyType = type;
  target->proxyServer = server;
}

void Control::HoldBackReadiness(bool heldBack) {
  auto access = ConnMgr().Lock();
  // Set before the update, which reads this flag to choose between signalling and resetting.
  access.test().readinessHeldBack = heldBack;
  UpdateReadyEvent(access);
}

void Control::SetDetailedStatus(const std::vector<CONNMGR_CONNECTION_DETAILED_STATUS>& connections) {
  ConnMgr().Lock().test().detailedStatus = connections;
}

std::vector<EstablishCall> Control::EstablishCalls() { return ConnMgr().Lock().test().calls; }

int Control::OpenConnections() { return static_cast<int>(ConnMgr().Lock().test().connections.size()); }

}  // namespace testing
}  // namespace connmgr
