/*
 * Reads each setting on its own, so one missing value does not affect the others.
 */
#include "today/item/item_settings.h"

#include "platform/registry/registry.h"
#include "today/common/today_places.h"

namespace today {

namespace {

std::uint32_t ReadSetting(const char16_t* name, std::uint32_t fallback) {
  std::uint32_t value = fallback;
  // On failure the fallback is returned outright, whatever the call left in `value`.
  if (winreg::RegistryGetDWORD(winreg::HKEY_CURRENT_USER, kShellSettingsKey, name, &value) != winreg::S_OK) {
    return fallback;
  }
  return value;
}

}  // namespace

ItemSettings ReadItemSettings() {
  // The defaults come from the struct's own initialisers, so changing them there is enough.
  const ItemSettings defaults;
  ItemSettings settings;
  settings.showLogo = ReadSetting(u"ShowLogo", defaults.showLogo) != 0;
  settings.backgroundColor = ReadSetting(u"BackGroundColor", defaults.backgroundColor);
  settings.normalTextColor = ReadSetting(u"NormalTextColor", defaults.normalTextColor);
  settings.highlightTextColor = ReadSetting(u"HilightTextColor", defaults.highlightTextColor);
  settings.useTodayWatermark = ReadSetting(u"UseTodayWatermark", defaults.useTodayWatermark) != 0;
  return settings;
}

// Automatic start is on unless the value is present and 0.
bool ReadAutoLaunch() { return ReadSetting(u"AutoLaunchToday", 1) != 0; }

}  // namespace today
