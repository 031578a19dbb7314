// The shell's script modules in every Lua state of its movies.
//
// ScriptModules holds the program's module list (foundation/binding/
// script_module.h) for the life of the process. Register is connected to
// each movie's OnLuaStateCreated: it opens the Globals modules into the
// globals and places the loaders of the Preload modules in `package.preload`,
// in list order. A state without the package library gets the Globals modules
// only. An error while opening a module is reported through the engine's
// trace and does not stop the others. UI thread.
#pragma once

#include <span>
#include <vector>

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik {

class ScriptModules {
 public:
  explicit ScriptModules(std::vector<ScriptModule> modules) : m_Modules(std::move(modules)) {}

  void Register(lua_State* L) const;
  // Runs each module's start-up step once, in list order.
  void StartUp() const;
  std::span<const ScriptModule> All() const { return m_Modules; }

 private:
  std::vector<ScriptModule> m_Modules;
};

}  // namespace Lumvik
