// The device's radios: the list of wireless devices with their on/off state,
// and the switch of all radios together (flight mode).
//
// Production face. The radios' states are device state values of the
// registry, so every watcher hears of a change:
// - the phone (device type 2, name "Phone") is on while bit 0x10 of HKLM
//   "System\State\Phone" "Status" is clear;
// - the wireless LAN adapter (type 1) is on while bit 0x2 of HKLM
//   "System\State\Hardware" "WiFi" is set; its name is "DeviceName" of HKLM
//   "Software\Qor\Linkdesk\WLAN", or kDefaultWlanName when that is empty;
// - all radios are on (flight mode off) while HKLM
//   "System\CurrentControlSet\Control\Power\State" "Wireless" is not 0
//   (a missing value counts as on).
// A device list is the caller's until FreeDeviceList. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/wintypes/hresult.h"

namespace telephony {

using wintypes::E_FAIL;
using wintypes::E_INVALIDARG;
using wintypes::E_NOTIMPL;
using wintypes::HRESULT;
using wintypes::S_OK;

enum RADIODEVTYPE : std::uint32_t {
  RADIODEVICES_MANAGED = 1,  // wireless LAN
  RADIODEVICES_PHONE = 2,
};

// What ChangeRadioState does with the new state across restarts.
enum SAVEACTION : std::uint32_t {
  RADIODEVICES_DONT_SAVE = 0,
  RADIODEVICES_PRE_SAVE = 1,
  RADIODEVICES_POST_SAVE = 2,
};

inline constexpr const char16_t* kDefaultWlanName = u"{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\TNETWLN1";

// One record of the wireless device list.
struct RDD {
  const char16_t* pszDeviceName;
  const char16_t* pszDisplayName;
  std::uint32_t dwState;  // 1 on, 0 off
  std::uint32_t dwDesired;
  RADIODEVTYPE DeviceType;
  RDD* pNext;
};

// The list of wireless devices (null when there are none); `flags` must be 0.
HRESULT GetWirelessDevices(RDD** list, std::uint32_t flags);
// Switches one device of a list on (1) or off (0); the record's state follows.
HRESULT ChangeRadioState(RDD* device, std::uint32_t state, SAVEACTION action);
void FreeDeviceList(RDD* list);

// Whether the radios are on (1) or all off (0: flight mode).
HRESULT GetWirelessState(std::uint32_t* state);
HRESULT SetWirelessState(std::uint32_t state);

}  // namespace telephony
