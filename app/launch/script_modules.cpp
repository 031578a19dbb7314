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

void ScriptModules::StartUp() const {
  for (const ScriptModule& module : m_Modules) {
    if (module.startUp) module.startUp();
  }
}

void PreloadScriptModule(lua_State* L, const char* name, lua_CFunction loader) {
  lua_getglobal(L, "package");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, -1, "preload");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, loader);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 2);
}

}  // namespace Lumvik
