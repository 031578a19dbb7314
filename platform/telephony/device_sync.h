// The device's synchronisation and provisioning services: starting and
// stopping a synchronisation with the desktop partner, and processing a
// configuration (provisioning) XML document.
//
// Production face. The device has neither a synchronisation partner nor a
// provisioning service: starting and stopping a synchronisation succeed
// without effect, and DMProcessConfigXML answers E_NOTIMPL. A result
// document is allocated with malloc and freed by the caller with free (the
// process heap). Thread-safe.
#pragma once

#include <cstdint>

#include "platform/telephony/wireless.h"

namespace telephony {

inline constexpr std::uint32_t CFGFLAG_PROCESS = 0x1;

HRESULT StartSync();
HRESULT StopSync();

// Processes `document`; on success `*result` is the answering document.
HRESULT DMProcessConfigXML(const char16_t* document, std::uint32_t flags, char16_t** result);

}  // namespace telephony
