// The registry keys, program files and window classes that the Today item,
// ToggleLumvik and LumvikActivateToday agree on with the shell and the Today
// screen. Constants only.
#pragma once

namespace today {

// HKCU: the shell's settings, with the item's settings and its launch record.
inline constexpr char16_t kShellSettingsKey[] = u"Software\\Qor\\Lumvik";
// HKLM: the Today screen's configuration and the registration of our item.
inline constexpr char16_t kTodayKey[] = u"Software\\Microsoft\\Today";
inline constexpr char16_t kTodayItemsKey[] = u"Software\\Microsoft\\Today\\Items";
inline constexpr char16_t kOurItemName[] = u"Vintrel 3D";
inline constexpr char16_t kOurItemKey[] = u"Software\\Microsoft\\Today\\Items\\Vintrel 3D";
inline constexpr char16_t kEnabledValue[] = u"Enabled";

inline constexpr char16_t kShellWindowClass[] = u"Lumvik";
inline constexpr char16_t kShellProgram[] = u"\\windows\\lumvik.exe";
inline constexpr char16_t kActivateTodayProgram[] = u"\\windows\\LumvikActivateToday.exe";

}  // namespace today
