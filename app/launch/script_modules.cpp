#include "app/launch/script_modules.h"

#include "molvo/script_files.h"

namespace Lumvik {

namespace {

void OpenIntoGlobals(lua_State* L, lua_CFunction open) {
  lua_pushcfunction(L, open);
  if (lua_pcall(L, 0, 0, 0) != 0) molvo::LuaError(L);
}

}  // namespace

void ScriptModules::Register(lua_State* L) const {
  for (const ScriptModule& module : m_Modules) {
    if (module.scope == ModuleScope::Globals) OpenIntoGlobals(L, module.open);
  }
  for (const ScriptModule& module : m_Modules) {
    if (module.scope == ModuleScope::Preload) PreloadScriptModule(L, module.name, module.open);
  }
}

void ScriptModules::Start(const ShellContext& shell) const {
  for (const ScriptModule& module : m_Modules) {
    if (module.start) module.start(shell);
  }
}

void ScriptModules::Stop(const ShellContext& shell) const {
  for (auto module = m_Modules.rbegin(); module != m_Modules.rend(); ++module) {
    if (module->stop) module->stop(shell);
  }
}

}  // namespace Lumvik
