// The "corval_svc" script module: the Corval edition for page scripts.
// "CorvalStatus" (the device status with the edition's clock and program
// settings), "CorvalDownloadsWrapper" (the operator's content categories and
// thumbnails, with "SimpleCollectionCorvalCategory" and its list
// generator), "CorvalPhotos_GetStatus"(item) and "Corval_NavigateTo"(location).
// Without the operator's libraries every call gives false, 0, an empty
// collection or -1, never an error.
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "corval_svc"; the classes are defined on the first call.
int OpenCorval(lua_State* L);

inline constexpr ScriptModule kCorvalModule{"corval_svc", ModuleScope::Preload, &OpenCorval};

}  // namespace Lumvik::Bindings
