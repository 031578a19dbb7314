/*
 * Reads and writes single registry values of the current user and asks the connection manager for
 * a connection's proxy, with failure returned as an absent value or false.
 */
#include "services/http/network_settings.h"

#include "foundation/registry/registry_key.h"
#include "services/store/persistant_storage_provider.h"

namespace Lumvik::Services::NetworkSettings {

std::optional<std::uint32_t> Read(const char16_t* name) {
  RegistryKey key(winreg::HKEY_CURRENT_USER, PersistantStorageProvider::kSubkey);
  std::uint32_t value = 0;
  // Absent differs from a stored 0, so a caller can apply its own default.
  if (!key.GetDWORD(name, value)) return std::nullopt;
  return value;
}

bool Write(const char16_t* name, std::uint32_t value) {
  RegistryKey key(winreg::HKEY_CURRENT_USER, PersistantStorageProvider::kSubkey);
  return key.SetDWORD(name, value);
}

std::optional<Proxy> ReadProxy(connmgr::Handle connection) {
  connmgr::PROXY_CONFIG config;
  if (wintypes::Failed(connmgr::ConnMgrProviderMessage(connection, &connmgr::IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                                       &config, sizeof config)))
    return std::nullopt;
  // BString reads up to a terminator; this one bounds the read when the name fills the whole
  // array.
  config.szProxyServer[std::size(config.szProxyServer) - 1] = 0;
  return Proxy{config.dwType, BString(config.szProxyServer)};
}

}  // namespace Lumvik::Services::NetworkSettings
