// The constants of every module of the program's list: each module is opened
// (the core module into the globals, the others through require) and the
// constants it declares are read back from the runtime's ring of loaded
// modules. Every module opens into the same globals, so a name declared twice,
// in one module's table or in two modules, would let one value silently
// replace the other depending on the order scripts require the modules.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/binding/runtime.h"
#include "platform/lua/state.h"
#include "programs/lumvik/script_module_list.h"

namespace {

// Every module definition opened in L, in the order they opened.
std::vector<const swigrt::ModuleDefinition*> OpenedModules(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, "swig_runtime_data_type_pointer3");
  const auto* loaded = static_cast<const std::vector<const swigrt::ModuleDefinition*>*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return loaded ? *loaded : std::vector<const swigrt::ModuleDefinition*>();
}

void RequireEveryPreloadedModule(lua_State* L) {
  for (const Lumvik::ScriptModule& module : Lumvik::ShellScriptModules().All()) {
    if (module.scope != Lumvik::ModuleScope::Preload) continue;
    lua_getglobal(L, "require");
    lua_pushstring(L, module.name);
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << module.name << ": " << lua_tostring(L, -1);
  }
}

TEST(ScriptModuleConstantsTest, EveryConstantNameIsDeclaredOnceAcrossAllModules) {
  lua_State* L = CreateLuaState();
  Lumvik::ShellScriptModules().Register(L);
  RequireEveryPreloadedModule(L);
  const std::vector<const swigrt::ModuleDefinition*> modules = OpenedModules(L);
  ASSERT_EQ(modules.size(), Lumvik::ShellScriptModules().All().size());

  std::map<std::string, std::vector<std::string>> declaredBy;  // constant -> the modules declaring it
  for (const swigrt::ModuleDefinition* module : modules) {
    for (const swigrt::Constant& constant : module->constants) declaredBy[constant.name].push_back(module->name);
  }
  for (const auto& [name, declarers] : declaredBy)
    EXPECT_EQ(declarers.size(), 1u) << name << " is declared by " << testing::PrintToString(declarers);
  CloseLuaState(L);
}

}  // namespace
