// A script module of the shell: one record per bindings module (swig/<module>/
// exports it), gathered in the program's one module list and handed to launch.
//
// A module of scope Globals is opened into the globals of every Lua state the
// engine creates; a module of scope Preload is placed in `package.preload`
// under its name, so scripts load it with require(name). The start-up step,
// when there is one, runs once at launch after the start movie is loaded.
// Records are plain constants; modules open and start up on the UI thread.
#pragma once

#include "platform/lua/lua.h"

namespace Lumvik {

enum class ModuleScope { Globals, Preload };

struct ScriptModule {
  const char* name;
  ModuleScope scope;
  lua_CFunction open;
  void (*startUp)() = nullptr;
};

// The loader of a module whose services are not built yet: a new empty table.
int OpenEmptyModule(lua_State* L);

constexpr ScriptModule EmptyScriptModule(const char* name) {
  return {name, ModuleScope::Preload, &OpenEmptyModule};
}

// package.preload[name] = loader, when the global "package" is a table with a
// table "preload"; otherwise nothing. The stack is left as it was.
void PreloadScriptModule(lua_State* L, const char* name, lua_CFunction loader);

}  // namespace Lumvik
