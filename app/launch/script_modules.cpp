/*
 * Installs the script modules in a Lua state and runs their start and stop steps. Start and Stop
 * both take their sequence from StartOrder, which keeps shut-down the exact reverse of start-up.
 */
#include "app/launch/script_modules.h"

#include "molvo/script_files.h"

namespace Lumvik {

namespace {

void OpenIntoGlobals(lua_State* L, lua_CFunction open) {
  lua_pushcfunction(L, open);
  if (lua_pcall(L, 0, 0, 0) != 0) molvo::LuaError(L);
}

}  // namespace

// Two passes, so that whatever the Globals modules set up exists before the first loader is
// placed, wherever the modules stand in the list.
void ScriptModules::Register(lua_State* L) const {
  for (const ScriptModule& module : m_Modules) {
    if (module.scope == ModuleScope::Globals) OpenIntoGlobals(L, module.open);
  }
  for (const ScriptModule& module : m_Modules) {
    if (module.scope == ModuleScope::Preload) PreloadScriptModule(L, module.name, module.open);
  }
}

// The pointers lead into m_Modules and hold only while that list is unchanged. If the list has
// phases second, first, second, the start order is its entries 2, 1, 3 and the stop order 3, 1, 2.
std::vector<const ScriptModule*> ScriptModules::StartOrder() const {
  std::vector<const ScriptModule*> order;
  for (StartPhase phase : kStartPhases) {
    for (const ScriptModule& module : m_Modules) {
      if (module.phase == phase) order.push_back(&module);
    }
  }
  return order;
}

void ScriptModules::Start(const ShellContext& shell) const {
  for (const ScriptModule* module : StartOrder()) {
    if (module->start) module->start(shell);
  }
}

void ScriptModules::Stop(const ShellContext& shell) const {
  const std::vector<const ScriptModule*> order = StartOrder();
  for (auto module = order.rbegin(); module != order.rend(); ++module) {
    if ((*module)->stop) (*module)->stop(shell);
  }
}

}  // namespace Lumvik
