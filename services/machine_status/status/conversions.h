// The conversions between the registry's raw forms of the device values and
// the values that native code and scripts use: volumes, key-click levels,
// ring scripts, profiles, network types, the Bluetooth state, alarm and
// appointment times, busy status and colours.
//
// Converters take the raw value; unconverters take the current raw value and
// the new value and give the raw value to write. They have no side effects,
// except the few that ask the platform (the sound type in
// RingModeFromScript, the radio state in FlightModeOffFromPlatform, the
// clock, "InitVol" in RingVolumeFromRaw). The ones that throw
// std::runtime_error say so. Any thread.
#pragma once

#include <cstdint>

#include "foundation/registry/binary_registry_data.h"
#include "foundation/string/bstring.h"
#include "molvo_base/types.h"
#include "services/machine_status/status/device_types.h"
#include "services/time/time_value.h"

namespace Lumvik::Services {

using Dword = unsigned int;

// The raw value unchanged, both ways.
template <class Raw>
Raw Same(const Raw& raw) {
  return raw;
}
template <class Raw>
Raw SameBack(const Raw&, const Raw& value) {
  return value;
}

// Bit tests of DWORD values.
template <Dword Mask>
bool BitSet(const Dword& raw) {
  return (raw & Mask) != 0;
}
template <Dword Mask>
bool BitClear(const Dword& raw) {
  return (raw & Mask) == 0;
}
bool NonZero(const Dword& raw);
// 1 when not 0, else 0 (a number, not a boolean).
Dword OneWhenNonZero(const Dword& raw);
// Bits 16 to 31.
Dword HighWord(const Dword& raw);
// 1 for true, 0 for false.
Dword BoolToRaw(const Dword& current, const bool& value);

// Volumes: the level 0 to 65535 in the low 16 bits read as a percentage.
Dword VolumeFromRaw(const Dword& raw);
// The percentage (limited to 0..100, read as signed) in both 16-bit halves.
Dword VolumeToRaw(const Dword& current, const Dword& percent);
// VolumeFromRaw; at 0 the ring category's initial volume "InitVol" times 20.
Dword RingVolumeFromRaw(const Dword& raw);
// The percentage as the level 0 to 15 of the saved-volume form (1 at least
// for any sound), repeated in all eight 4-bit fields.
Dword SavedVolumeLevel(Dword percent);
// Limits a percentage, read as signed, to 0..100.
Dword LimitPercent(Dword percent);

VolumeLevel::Value VolumeLevelFromRaw(const Dword& raw);
// Throws for None and unknown values ("Unexpected VolumeLevel value").
Dword VolumeLevelToRaw(const Dword& current, const VolumeLevel::Value& level);

// On sets bit 0x4; off keeps only bits 0 and 1.
Dword EventSoundsToRaw(const Dword& current, const bool& on);

// The mode of a ring script (exact text), overruled by the sound type of all
// events when that reads vibrate or none.
RingModeType::Value RingModeFromScript(const BString& script);
// Throws for None and unknown values ("Unexpected RingModeType value").
BString RingModeToScript(const BString& current, const RingModeType::Value& mode);
// The ring script of a mode; empty for None and unknown values.
const char16_t* RingScriptOf(RingModeType::Value mode);

Profile::Value ProfileFromString(const BString& text);
// Throws for unknown values ("Unexpected Profile value").
BString ProfileToString(const BString& current, const Profile::Value& profile);

NetworkType::Value NetworkTypeFromRaw(const Dword& raw);
BluetoothConnectionStatus::Value BluetoothStatusFromRaw(const Dword& raw);
// Whether the radios are on; the raw value is not used. Throws when the
// platform cannot tell ("Failed to get the flight mode state.").
bool FlightModeOffFromPlatform(const Dword& raw);

// The current local time; the raw value is not used.
Time CurrentLocalTime(const BinaryRegistryData& raw);
// A UTC file time in the first 8 bytes, as local time; no time when shorter.
Time AppointmentTimeFromRaw(const BinaryRegistryData& raw);
// Signed minutes after midnight in the first 16-bit unit, as hour and minute.
Time AlarmTimeFromRaw(const BinaryRegistryData& raw);
bool AlarmFlagFromRaw(const BinaryRegistryData& raw);
unsigned char AlarmDaysFromRaw(const BinaryRegistryData& raw);
BusyStatus::Value BusyStatusFromRaw(const Dword& raw);

// 0 stands for the window background colour of the device theme.
molvo::Color ColorFromRaw(const Dword& raw);
Dword ColorToRaw(const Dword& current, const molvo::Color& color);

}  // namespace Lumvik::Services
