// The "machine_status_svc" script module: the device values for page scripts.
// `MachineStatus()` gives every device value as a read-only attribute
// (`status.BatteryLife.Value`, `status.WifiOn.OnValueChanged`), with the
// actions GetNextAlarm, IsCurrentAppointmentExpired, ForceRegistrySync and
// SetSystemTimeByCurrentSystemTime; `MachineStatus_GetPhoneNumber()`; the
// ring tones (`RingToneManager`) and the communication settings
// (`SettingsItemManager`) with their collections and list generators; the
// enumerations as constants (`NetworkType_UMTS`, `SettingType_WiFi`, ...).
//
// A value object handed out by a `MachineStatus` keeps that status object
// alive, and so does the value's change event face.
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "machine_status_svc"; the classes are defined on the first call.
int OpenMachineStatus(lua_State* L);

// Defines the fourteen registry-value classes once per process (modules
// whose objects hold registry values call it before handing one out).
void DefineRegistryValueClasses();

inline constexpr ScriptModule kMachineStatusModule{"machine_status_svc", ModuleScope::Preload, &OpenMachineStatus};

}  // namespace Lumvik::Bindings
