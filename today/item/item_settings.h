// The item's settings under HKCU "Software\Qor\Lumvik", read when the item
// is initialised; a missing key or value keeps the default.
#pragma once

#include <cstdint>

namespace today {

struct ItemSettings {
  bool showLogo = false;                        // "ShowLogo"
  std::uint32_t backgroundColor = 0;            // "BackGroundColor" (0x00BBGGRR)
  std::uint32_t normalTextColor = 0xFFFFFF;     // "NormalTextColor"
  std::uint32_t highlightTextColor = 0xFFFFFF;  // "HilightTextColor"
  bool useTodayWatermark = true;                // "UseTodayWatermark"
};

ItemSettings ReadItemSettings();
// "AutoLaunchToday": 0 means the item never starts the shell by itself.
bool ReadAutoLaunch();

}  // namespace today
