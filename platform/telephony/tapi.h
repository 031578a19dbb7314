// The telephony lines (TAPI): a session of an application, the line devices
// with their names, and the addresses (phone numbers) of a line.
//
// Production face. The device has one line, "Cellular Line", with one
// address: the text "Address" of HKLM "Comm\Cellular\Line" (empty when
// missing). Capability records are variable-sized: the caller sets
// dwTotalSize; a record too small for the texts comes back with only the
// fixed part and dwNeededSize, and the call still succeeds. Texts are UTF-16
// with their terminator, at dwXxxOffset bytes from the record's start.
// Results are 0 or a negative LINEERR code. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/wintypes/error_codes.h"

namespace telephony {

using wintypes::LINEERR_BADDEVICEID;
using wintypes::LINEERR_INCOMPATIBLEAPIVERSION;
using wintypes::LINEERR_INVALADDRESSID;
using wintypes::LINEERR_INVALAPPHANDLE;
using wintypes::LINEERR_INVALPOINTER;
using wintypes::LINEERR_OPERATIONFAILED;
using wintypes::LINEERR_STRUCTURETOOSMALL;

using HLINEAPP = std::uint32_t;

// How a session hears of line events.
inline constexpr std::uint32_t LINEINITIALIZEEXOPTION_USEEVENT = 2;

struct LINEINITIALIZEEXPARAMS {
  std::uint32_t dwTotalSize;  // set by the caller: sizeof the record
  std::uint32_t dwNeededSize;
  std::uint32_t dwUsedSize;
  std::uint32_t dwOptions;
  std::uint32_t hEvent;  // out: the event that is set for line events
  std::uint32_t dwCompletionKey;
};

struct LINEDEVCAPS {
  std::uint32_t dwTotalSize;
  std::uint32_t dwNeededSize;
  std::uint32_t dwUsedSize;
  std::uint32_t dwNumAddresses;
  std::uint32_t dwLineNameSize;  // bytes, terminator included
  std::uint32_t dwLineNameOffset;
};

struct LINEADDRESSCAPS {
  std::uint32_t dwTotalSize;
  std::uint32_t dwNeededSize;
  std::uint32_t dwUsedSize;
  std::uint32_t dwLineDeviceID;
  std::uint32_t dwAddressSize;  // bytes, terminator included; 0 for no address
  std::uint32_t dwAddressOffset;
};

// Starts a session; `*deviceCount` is the number of line devices and
// `*apiVersion` (in: the highest the caller knows) the version used.
std::int32_t lineInitializeEx(HLINEAPP* lineApp, const char16_t* appName, std::uint32_t* deviceCount,
                              std::uint32_t* apiVersion, LINEINITIALIZEEXPARAMS* params);
// The version within [low, high] that the device speaks (this one: 0x20000).
std::int32_t lineNegotiateAPIVersion(HLINEAPP lineApp, std::uint32_t device, std::uint32_t low, std::uint32_t high,
                                     std::uint32_t* apiVersion);
std::int32_t lineGetDevCaps(HLINEAPP lineApp, std::uint32_t device, std::uint32_t apiVersion, std::uint32_t extVersion,
                            LINEDEVCAPS* caps);
std::int32_t lineGetAddressCaps(HLINEAPP lineApp, std::uint32_t device, std::uint32_t address, std::uint32_t apiVersion,
                                std::uint32_t extVersion, LINEADDRESSCAPS* caps);
std::int32_t lineShutdown(HLINEAPP lineApp);

}  // namespace telephony
