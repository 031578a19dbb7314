// The radio interface: the channel to the phone's modem.
//
// Production face. The device has no modem: a client opens and closes the
// interface freely, and the user identity and every device-specific command
// answer E_NOTIMPL. Commands that are taken answer a positive command id, and
// their result arrives later through the result callback, on the radio's own
// thread, with the same id; no callback runs once RIL_Deinitialize returned.
// Notification callbacks are accepted and never called. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/wintypes/hresult.h"

namespace ril {

using wintypes::E_INVALIDARG;
using wintypes::E_NOTIMPL;
using wintypes::HRESULT;
using wintypes::S_OK;
using HRIL = std::uintptr_t;

// Result codes of the result callback.
inline constexpr std::uint32_t RIL_RESULT_OK = 1;
inline constexpr std::uint32_t RIL_RESULT_ERROR = 3;

using RILRESULTCALLBACK = void (*)(std::uint32_t code, HRESULT commandId, const void* data, std::uint32_t size,
                                   std::uint32_t param);
using RILNOTIFYCALLBACK = void (*)(std::uint32_t code, const void* data, std::uint32_t size, std::uint32_t param);

// Opens the interface on `port` (1 and up) for the notification classes given.
HRESULT RIL_Initialize(std::uint32_t port, RILRESULTCALLBACK resultCallback, RILNOTIFYCALLBACK notifyCallback,
                       std::uint32_t notificationClasses, std::uint32_t param, HRIL* ril);
// Asks for the subscriber's identity (the device identifier, as bytes).
HRESULT RIL_GetUserIdentity(HRIL ril);
// Sends a device-specific command.
HRESULT RIL_DevSpecific(HRIL ril, const std::uint8_t* params, std::uint32_t size);
// Closes the interface once the results still on their way have been delivered.
HRESULT RIL_Deinitialize(HRIL ril);

}  // namespace ril
