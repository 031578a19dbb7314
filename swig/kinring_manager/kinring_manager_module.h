// The "Kinring_manager_svc" script module: the favourite-contacts carousel
// for page scripts. "QorKinring"() gives the five people by carousel
// position, the feature's settings, five change events ("OnRvxUpdate", ...)
// and "NotifyRvxService"(position, Rvx_MOP_*); "Ellipse"(rx, ry) lays the
// carousel out.
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "Kinring_manager_svc"; the classes are defined on the first call.
int OpenKinringManager(lua_State* L);

inline constexpr ScriptModule kKinringManagerModule{"Kinring_manager_svc", ModuleScope::Preload, &OpenKinringManager};

}  // namespace Lumvik::Bindings
