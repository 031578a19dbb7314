// The radio interface: the channel to the phone's modem.
//
// Production face. The device has no modem whose maker-specific commands we
// know: a client opens and closes the interface freely, and every
// device-specific command answers E_NOTIMPL. Result and notification
// callbacks are accepted and never called. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/wintypes/hresult.h"

namespace ril {

using wintypes::E_INVALIDARG;
using wintypes::E_NOTIMPL;
using wintypes::HRESULT;
using wintypes::S_OK;
using HRIL = std::uintptr_t;

using RILRESULTCALLBACK = void (*)(std::uint32_t code, HRESULT commandId, const void* data, std::uint32_t size,
                                   std::uint32_t param);
using RILNOTIFYCALLBACK = void (*)(std::uint32_t code, const void* data, std::uint32_t size, std::uint32_t param);

// Opens the interface on `port` (1 and up) for the notification classes given.
HRESULT RIL_Initialize(std::uint32_t port, RILRESULTCALLBACK resultCallback, RILNOTIFYCALLBACK notifyCallback,
                       std::uint32_t notificationClasses, std::uint32_t param, HRIL* ril);
// Sends a device-specific command; a positive result would be the command's id.
HRESULT RIL_DevSpecific(HRIL ril, const std::uint8_t* params, std::uint32_t size);
HRESULT RIL_Deinitialize(HRIL ril);

}  // namespace ril
