// The Connection Manager of the phone, the way the shell reaches it: wait
// until it is ready, bring up a data connection to a destination network,
// release it, and ask for the proxy it chose.
//
// Production face. On this device the Internet network is up without a proxy
// and the other networks are down; the ready event is signalled. The test
// face (test_control.h) switches networks, sets proxies and delays readiness.
// A connection's proxy is the network's proxy when the connection request
// allows its type (the proxy flags), else none. The detailed status lists the
// machine's own network interfaces that are up (loopback aside) as network
// cards; the test face replaces that list. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/drivers/drivers.h"
#include "platform/wintypes/guid.h"
#include "platform/wintypes/hresult.h"
#include "platform/wintypes/types.h"

namespace connmgr {

using wintypes::DWORD;
using wintypes::HRESULT;
using wintypes::S_OK;

using wintypes::GUID;

inline constexpr GUID IID_DestNetInternet{0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};
inline constexpr GUID IID_DestNetCorp{0xA1182988, 0x0D73, 0x439E, {0x87, 0xAD, 0x2A, 0x5B, 0x36, 0x9F, 0x80, 0x8B}};
inline constexpr GUID IID_DestNetWAP{0x7022E968, 0x5A97, 0x4051, {0xBC, 0x1C, 0xC5, 0x78, 0xE2, 0xFB, 0xA5, 0xD9}};
inline constexpr GUID IID_DestNetSecureWAP{
    0xF28D1F74, 0x72BE, 0x4394, {0xA4, 0xA7, 0x4E, 0x29, 0x62, 0x19, 0x39, 0x0C}};
// The provider that answers proxy questions (ConnMgrProviderMessage).
inline constexpr GUID IID_ConnPrv_IProxyExtension{
    0xAF96B0BD, 0xA481, 0x482C, {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};

// CONNMGR_CONNECTIONINFO.dwParams
inline constexpr DWORD CONNMGR_PARAM_GUIDDESTNET = 0x1;
// CONNMGR_CONNECTIONINFO.dwFlags: proxy types the connection may use.
inline constexpr DWORD CONNMGR_FLAG_PROXY_HTTP = 0x1;
inline constexpr DWORD CONNMGR_FLAG_PROXY_WAP = 0x2;
inline constexpr DWORD CONNMGR_FLAG_PROXY_SOCKS4 = 0x4;
inline constexpr DWORD CONNMGR_FLAG_PROXY_SOCKS5 = 0x8;
// The connection may be suspended (by a call) instead of dropped.
inline constexpr DWORD CONNMGR_FLAG_SUSPEND_AWARE = 0x10;
inline constexpr DWORD CONNMGR_PRIORITY_USERINTERACTIVE = 0x8000;

// Connection statuses.
inline constexpr DWORD CONNMGR_STATUS_UNKNOWN = 0x00;
inline constexpr DWORD CONNMGR_STATUS_CONNECTED = 0x10;
inline constexpr DWORD CONNMGR_STATUS_CONNECTIONFAILED = 0x21;

// Connection types (CONNMGR_CONNECTION_DETAILED_STATUS.dwType).
inline constexpr DWORD CM_CONNTYPE_CELLULAR = 1;
inline constexpr DWORD CM_CONNTYPE_NIC = 2;
inline constexpr DWORD CM_CONNTYPE_BLUETOOTH = 3;
inline constexpr DWORD CM_CONNTYPE_UNIMODEM = 4;
inline constexpr DWORD CM_CONNTYPE_PC = 7;

// Proxy types (PROXY_CONFIG.dwType).
inline constexpr DWORD CONNMGR_PROXY_HTTP = 1;
inline constexpr DWORD CONNMGR_PROXY_WAP = 2;
inline constexpr DWORD CONNMGR_PROXY_SOCKS4 = 4;
inline constexpr DWORD CONNMGR_PROXY_SOCKS5 = 8;

using Handle = void*;  // a connection; kInvalidConnection when none
inline const Handle kInvalidConnection = reinterpret_cast<Handle>(~std::uintptr_t{0});

struct CONNMGR_CONNECTIONINFO {
  DWORD cbSize = sizeof(CONNMGR_CONNECTIONINFO);
  DWORD dwParams = 0;
  DWORD dwFlags = 0;
  DWORD dwPriority = 0;
  DWORD bExclusive = 0;
  DWORD bDisabled = 0;
  GUID guidDestNet;
  std::uintptr_t hWnd = 0;
  DWORD uMsg = 0;
  std::intptr_t lParam = 0;
  DWORD ulMaxCost = 0;
  DWORD ulMinRcvBw = 0;
  DWORD ulMaxConnLatency = 0;
};

struct PROXY_CONFIG {
  DWORD dwType = 0;
  DWORD dwEnable = 0;
  char16_t szProxyServer[256] = {};
  char16_t szUsername[32] = {};
  char16_t szPassword[32] = {};
  char16_t szProxyOverride[64] = {};
  char16_t szExtraInfo[256] = {};
};

// One connection of the detailed status; the records are linked by pNext.
struct CONNMGR_CONNECTION_DETAILED_STATUS {
  CONNMGR_CONNECTION_DETAILED_STATUS* pNext = nullptr;
  DWORD dwType = 0;              // CM_CONNTYPE_*
  DWORD dwConnectionStatus = 0;  // CONNMGR_STATUS_*
  DWORD dwIPAddressCount = 0;    // the connection's IP addresses; 0: it has none
};

// The event that is signalled once the Connection Manager can take requests.
// The caller closes it with drivers::CloseHandle.
drivers::Handle ConnMgrApiReadyEvent();

// Brings up a connection to the request's destination network, waiting at
// most `timeoutMs`. S_OK with the handle and CONNMGR_STATUS_CONNECTED, or
// E_FAIL with kInvalidConnection and CONNMGR_STATUS_CONNECTIONFAILED.
HRESULT ConnMgrEstablishConnectionSync(const CONNMGR_CONNECTIONINFO* request, Handle* connection, DWORD timeoutMs,
                                       DWORD* status);
// `cache` nonzero lets the platform keep the link up for a later request.
HRESULT ConnMgrReleaseConnection(Handle connection, std::int32_t cache);

// Asks a provider of the connection. Only IID_ConnPrv_IProxyExtension is known:
// it fills `params` (a PROXY_CONFIG of `size` bytes) with the connection's
// proxy; E_FAIL when it has none, E_INVALIDARG for a wrong size or handle.
HRESULT ConnMgrProviderMessage(Handle connection, const GUID* provider, DWORD* index, DWORD message1, DWORD message2,
                               void* params, DWORD size);

// Fills `buffer` (`*size` bytes) with the linked records of every connection
// present. E_OUTOFMEMORY with the size needed in `*size` when it is too small
// (an empty list still takes one record: a type 0 without addresses).
HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* buffer, DWORD* size);

}  // namespace connmgr
