// The settings and platform questions the connection manager and its
// connections share: the networking values of the shell's registry key and the
// proxy the platform chose for a connection. Any thread (each call opens its
// own key). The connection manager reads the values through
// CachedNetworkSettings, which keeps them between changes.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/string/bstring.h"
#include "platform/connmgr/connmgr.h"

namespace Lumvik::Services::NetworkSettings {

// Proxy flags of a connection request ("HTTP.OverrideFlags" replaces the default).
inline constexpr const char16_t* kOverrideFlags = u"HTTP.OverrideFlags";
// 1: connect without a proxy (written by the alternate-path trial).
inline constexpr const char16_t* kIgnoreProxy = u"HTTP.IgnoreProxy";
// 1: a SOCKS proxy on the device itself is accepted (a setting of the settings store).
inline constexpr const char16_t* kAllowLocalHostProxy = u"AllowLocalHostProxy";

// The 32-bit value under HKCU "Software\Qor\Lumvik", absent when it cannot be read.
std::optional<std::uint32_t> Read(const char16_t* name);
bool Write(const char16_t* name, std::uint32_t value);

struct Proxy {
  std::uint32_t type = 0;  // connmgr::CONNMGR_PROXY_*
  BString server;
};
// The proxy of a platform connection, absent when it has none.
std::optional<Proxy> ReadProxy(connmgr::Handle connection);

}  // namespace Lumvik::Services::NetworkSettings
