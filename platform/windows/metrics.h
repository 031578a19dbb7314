// System metrics and colours of the device: a portrait QVGA screen with 26-pixel
// caption and menu bars, 32-pixel icons, and a white window background. Tests may change them (test_control.h).
// Thread-safe.
#pragma once

namespace win {

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CYMENU = 15;

// 240, 320, 26, 32, 32, 26 for the indexes above; 0 for any other.
int GetSystemMetrics(int index);

inline constexpr int COLOR_WINDOW = 5;
// Ask for a system colour by index with this flag set, as the device's callers do.
inline constexpr int SYS_COLOR_INDEX_FLAG = 0x40000000;

// The colour (0x00BBGGRR) of a display element of the device theme, with or
// without the index flag: the window background is white; other elements are black.
unsigned GetSysColor(int index);

}  // namespace win
