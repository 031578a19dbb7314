// The SIM card, as the cellular core library gives it: open a handle, read
// the phone-locked state, close the handle.
//
// Production face. The device root holds the SIM's state in
// "\Windows\sim_state.txt" (kSimStateFile), read at every call so another
// process may change it while the shell runs. Its first line is the
// phone-locked state as a decimal number (0 and 1: not locked), "absent" (no
// SIM card: kSimNotPresent) or "unavailable" (the SIM cannot be read now:
// kSimUnavailable). Without the file the SIM is ready (state 0); any other
// line answers E_FAIL. Opening needs no SIM, as on the phone. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/wintypes/hresult.h"

namespace cellcore {

using wintypes::E_FAIL;
using wintypes::E_INVALIDARG;
using wintypes::E_POINTER;
using wintypes::HRESULT;
using wintypes::S_OK;
using HSIM = std::uintptr_t;

inline constexpr char16_t kSimStateFile[] = u"\\Windows\\sim_state.txt";

// Answers of SimGetPhoneLockedState besides S_OK and E_FAIL.
inline constexpr HRESULT kSimNotPresent = static_cast<HRESULT>(0x88000207);
inline constexpr HRESULT kSimUnavailable = static_cast<HRESULT>(0x88000064);

// Opens a SIM handle into `sim`.
HRESULT SimInitialize(HSIM* sim);
// The phone-locked state into `lockedState`, set only when the answer is S_OK.
HRESULT SimGetPhoneLockedState(HSIM sim, std::uint32_t* lockedState);
// Closes a handle; E_INVALIDARG for one that is not open.
HRESULT SimDeinitialize(HSIM sim);

}  // namespace cellcore
