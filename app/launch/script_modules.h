// The shell's script modules in every Lua state of its movies.
//
// ScriptModules holds the program's module list (foundation/binding/
// script_module.h) for the life of the process. Register is connected to
// each movie's OnLuaStateCreated: it opens the Globals modules into the
// globals and places the loaders of the Preload modules in `package.preload`,
// in list order. A state without the package library gets the Globals modules
// only. An error while opening a module is reported through the engine's
// trace and does not stop the others.
//
// StartedModules runs the modules' start steps when it is made and their stop
// steps when it goes; Launch makes the one of the running shell. UI thread.
#pragma once

#include <span>
#include <vector>

#include "app/launch/shell_context.h"
#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik {

class ScriptModules {
 public:
  explicit ScriptModules(std::vector<ScriptModule> modules) : m_Modules(std::move(modules)) {}

  void Register(lua_State* L) const;
  // Each module's start step, phase by phase and in list order within a phase.
  void Start(const ShellContext& shell) const;
  // Each module's stop step, in the reverse of that order.
  void Stop(const ShellContext& shell) const;
  std::span<const ScriptModule> All() const { return m_Modules; }

 private:
  std::vector<const ScriptModule*> StartOrder() const;

  std::vector<ScriptModule> m_Modules;
};

// The modules of a running shell, started once: the start steps run when it
// is made, the stop steps when it goes. The modules and the context's objects
// must outlive it.
class [[nodiscard]] StartedModules {
 public:
  StartedModules(const ScriptModules& modules, const ShellContext& shell) : m_Modules(modules), m_Shell(shell) {
    m_Modules.Start(m_Shell);
  }
  ~StartedModules() { m_Modules.Stop(m_Shell); }
  StartedModules(const StartedModules&) = delete;
  StartedModules& operator=(const StartedModules&) = delete;

 private:
  const ScriptModules& m_Modules;
  const ShellContext m_Shell;
};

}  // namespace Lumvik
