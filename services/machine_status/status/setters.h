// The setters of the device values: what writing a value does to the device
// before (or instead of) the registry write. They act through the platform:
// the wave-output volume, the sound of all events, the radios, Bluetooth,
// flight mode, synchronisation and push mail.
//
// Setters that throw std::runtime_error say so; a value whose setter throws
// writes nothing to the registry. Setters that write registry values of
// their own need the main Dispatcher (temporary values take ids). They run on
// the calling thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/sound/sound.h"
#include "platform/telephony/wireless.h"
#include "services/machine_status/status/device_types.h"

namespace Lumvik::Services {

// The wave-output volume, then "SavedVolume".
void SetSystemVolume(const unsigned int& percent);
// "InitVol" and "SavedRingerVolume"; any sound switches the profile to Normal.
void SetRingVolume(const unsigned int& percent);
// Sets or clears bit 0x1 of "Options" of every notification class.
void SetEventSounds(const bool& on);
// SetProfile(Normal), whatever the mode.
void SetRingMode(const RingModeType::Value& mode);
// Switches the sound type of all events to the profile's (Automatic: nothing).
void SetProfile(const Profile::Value& profile);
// Throws "Failed to turn the phone radio off." when the platform fails.
void SetPhoneRadio(const bool& on);
// Throws "Failed to turn the wifi radio off." when the platform fails.
void SetWifiRadio(const bool& on);
// Hangs up modem connections and tells the modem to stop data services,
// whatever the value. Throws "Failed to turn the data radio off.".
void SetDataRadio(const bool& on);
// Throws "Failed to enter or leave fight mode." when the platform fails.
void SetFlightModeOff(const bool& off);
// None and unknown values switch the radio off.
void SetBluetoothStatus(const BluetoothConnectionStatus::Value& status);
void SetSynchronizing(const bool& on);
void SetPushMail(const bool& on);

// Switches every wireless device of `type` (and of `name`, when given) that
// is not in `state`; the status of the last change, or the list's status
// when nothing changed.
telephony::HRESULT SetRadioState(std::uint32_t state, telephony::RADIODEVTYPE type,
                                 std::optional<std::u16string_view> name);

// When the sound of all events can be read and its type differs from
// `type`, sets it to `type` with no file.
void EnsureAllEventsSoundType(sound::SND_SOUNDTYPE type);

// Whether push mail is on: 1 on, 0 off, -1 unknown (no answer, or an empty
// server setting).
int QueryPushMailState();

}  // namespace Lumvik::Services
