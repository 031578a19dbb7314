// Dial-up (RAS) connections: listing the open ones, their status and hanging
// them up.
//
// Production face. The device has no dial-up modem: the list is always
// empty. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/wintypes/error_codes.h"

namespace telephony {

using HRASCONN = std::uintptr_t;

using wintypes::ERROR_BUFFER_TOO_SMALL;
using wintypes::ERROR_INVALID_HANDLE;
using wintypes::ERROR_INVALID_SIZE;

inline constexpr int kRasEntryNameChars = 21;
inline constexpr int kRasDeviceTypeChars = 17;
inline constexpr int kRasDeviceNameChars = 129;

struct RASCONN {
  std::uint32_t dwSize;  // set by the caller in the first record
  HRASCONN hrasconn;
  char16_t szEntryName[kRasEntryNameChars];
};

struct RASCONNSTATUS {
  std::uint32_t dwSize;  // set by the caller
  std::uint32_t rasconnstate;
  std::uint32_t dwError;
  char16_t szDeviceType[kRasDeviceTypeChars];  // "modem", "vpn", ...
  char16_t szDeviceName[kRasDeviceNameChars];
};

// Fills `connections` (`*bytes` bytes) with the open connections and their
// count; too small a buffer answers ERROR_BUFFER_TOO_SMALL with the bytes
// needed. The first record's size field must be sizeof(RASCONN).
std::uint32_t RasEnumConnections(RASCONN* connections, std::uint32_t* bytes, std::uint32_t* count);
std::uint32_t RasGetConnectStatus(HRASCONN connection, RASCONNSTATUS* status);
std::uint32_t RasHangUp(HRASCONN connection);

}  // namespace telephony
