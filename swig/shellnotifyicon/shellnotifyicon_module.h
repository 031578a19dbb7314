// The "shellnotifyicon_svc" script module: the tray icons of other programs.
// A script makes a `CShellNotifyIcon()`, connects to its `OnUpdate`, calls
// `Initialize()`, then shows `GetIconImage(slot)` (an engine image or nil,
// slots 0 to 3) and passes a tap on through `SendEvent(slot)`.
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "shellnotifyicon_svc"; the classes are defined on the first call.
int OpenShellNotifyIcon(lua_State* L);

inline constexpr ScriptModule kShellNotifyIconModule{"shellnotifyicon_svc", ModuleScope::Preload, &OpenShellNotifyIcon};

}  // namespace Lumvik::Bindings
