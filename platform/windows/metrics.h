// System metrics of the device: a portrait QVGA screen with 26-pixel caption
// and menu bars. Tests may change them (test_control.h). Thread-safe.
#pragma once

namespace win {

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CYMENU = 15;

// 240, 320, 26, 26 for the indexes above; 0 for any other.
int GetSystemMetrics(int index);

}  // namespace win
