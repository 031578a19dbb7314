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

// The classes this module owns that other modules use too. Each defines its
// classes once per process, whichever module calls it first; a module whose
// objects hand out such values calls it before defining its own classes, so
// no class depends on the order in which modules open.
//  - DefineRegistryValueClasses: the fourteen registry-value classes
//    (`registryvalue_*`) and the `Color` that one of them answers.
//  - DefineMachineStatusClass: `MachineStatus` (the base of an operator's
//    status object) with the registry-value classes of its values.
void DefineRegistryValueClasses();
void DefineMachineStatusClass();

inline constexpr ScriptModule kMachineStatusModule{"machine_status_svc", ModuleScope::Preload, &OpenMachineStatus};

}  // namespace Lumvik::Bindings
