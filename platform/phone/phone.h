// The phone library's calls that hand over to the phone's own screens:
// showing the call log and placing a voice call.
//
// On Linux there is no dialer: both calls are recorded for the test face
// (test_control.h). A placed call is logged at once as an outgoing call
// (call_log.h) to its number, without a leading caller-id code ("*31#",
// "#31#"), with the called party as its name; it starts and ends now.
// Thread-safe.
#pragma once

#include <cstdint>

#include "platform/wintypes/hresult.h"

namespace phone {

// Shows the call log; `view` 0 is the log of every call.
wintypes::HRESULT PhoneShowCallLog(std::int32_t view);

inline constexpr std::uint32_t PMCF_DEFAULT = 0x1;
inline constexpr std::uint32_t kMakeCallRecordSize = 28;

// The make-call request (32-bit layout: size, flags, five pointers).
struct PHONEMAKECALLINFO {
  std::uint32_t cbSize = 0;
  std::uint32_t dwFlags = 0;
  const char16_t* pszDestAddress = nullptr;
  const char16_t* pszAppName = nullptr;
  const char16_t* pszCalledParty = nullptr;
  const char16_t* pszComment = nullptr;
  const void* reserved = nullptr;
};

// E_INVALIDARG without a destination; E_FAIL when the call cannot be logged.
wintypes::HRESULT PhoneMakeCall(const PHONEMAKECALLINFO* info);

}  // namespace phone
