// The core bindings module: the shell's own classes, functions and
// constants, opened into the Lua globals of every movie's state as soon as
// the engine has created it (there is no module table and no `require`).
//
// UI thread only.
#pragma once

#include "foundation/binding/runtime.h"
#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// Opens the core module into the globals of L; the classes are defined on
// the first call in the process. Shaped as a module loader: it answers the
// value below the globals, when there is one.
int Open(lua_State* L);

// The module's types, global functions and constants (defined on the first call).
const swigrt::ModuleDefinition& CoreModuleDefinition();

inline constexpr ScriptModule kCoreModule{"core", ModuleScope::Globals, &Open};

}  // namespace Lumvik::Bindings
