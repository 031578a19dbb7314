// The shell's script modules in every Lua state of its movies.
//
// RegisterScriptModules is connected to the movie's OnLuaStateCreated: it
// opens the core module into the globals (through the opener set once at
// start-up) and places the loaders of the fifteen service modules in
// `package.preload`, so that scripts load them with require(name). A state
// without the package library gets the core module but no service modules.
//
// Service modules of subsystems that are not built yet load an empty module
// (a new empty table). UI thread.
#pragma once

#include <array>

#include "platform/lua/lua.h"

namespace Lumvik {

struct ServiceModule {
  const char* name;
  lua_CFunction loader;
};

// The service modules in registration order.
const std::array<ServiceModule, 15>& ServiceModules();

// The loader of a module whose subsystem is not built yet: returns a new empty table.
int LoadEmptyModule(lua_State* L);

// Opens the core module into the globals of a state. Set once at start-up,
// before the first movie is loaded; null opens nothing.
using CoreModuleOpener = void (*)(lua_State* L);
void SetCoreModuleOpener(CoreModuleOpener opener);

// package.preload[name] = loader, when the global "package" is a table with a
// table "preload"; otherwise nothing. The stack is left as it was.
void PreloadScriptModule(lua_State* L, const char* name, lua_CFunction loader);

void RegisterScriptModules(lua_State* L);

}  // namespace Lumvik
