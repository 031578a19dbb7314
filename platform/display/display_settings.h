// Display settings: the screen's rotation.
//
// Production face. The device's screen starts unrotated; a change takes
// effect at once for every later query in the process (the Linux device has
// no panel to turn, so the orientation is the process's own record). Only
// the orientation field is understood. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/windows/types.h"

namespace display {

// Orientations, in the units of the orientation field.
inline constexpr std::uint32_t DMDO_0 = 0;
inline constexpr std::uint32_t DMDO_90 = 1;
inline constexpr std::uint32_t DMDO_180 = 2;
inline constexpr std::uint32_t DMDO_270 = 4;

// Field mask bit: the orientation field is given (or asked for).
inline constexpr std::uint32_t DM_DISPLAYORIENTATION = 0x800000;

// Flags: CDS_TEST reads the current settings into the record; CDS_RESET
// applies the record at once.
inline constexpr std::uint32_t CDS_TEST = 0x2;
inline constexpr std::uint32_t CDS_RESET = 0x40000000;

inline constexpr std::int32_t DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr std::int32_t DISP_CHANGE_FAILED = -1;
inline constexpr std::int32_t DISP_CHANGE_BADMODE = -2;
inline constexpr std::int32_t DISP_CHANGE_BADPARAM = -5;

// The part of the display-mode record the shell uses; dmSize is 192 as the
// shell fills it.
struct DEVMODE {
  std::uint32_t dmSize = 192;
  std::uint32_t dmFields = 0;
  std::uint32_t dmDisplayOrientation = DMDO_0;
};

// With CDS_TEST: fills the fields named by dmFields with the current values.
// Otherwise: applies the fields named (an unknown orientation is
// DISP_CHANGE_BADMODE). A null record or one without known fields is
// DISP_CHANGE_BADPARAM. `deviceName` null means the main screen.
std::int32_t ChangeDisplaySettingsEx(const char16_t* deviceName, DEVMODE* mode, win::HWND window, std::uint32_t flags,
                                     void* parameter);

}  // namespace display
