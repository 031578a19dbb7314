/*
 * Installs loaders that a script's require(name) can find, and supplies one that returns a fresh
 * empty table.
 */
#include "foundation/binding/script_module.h"

namespace Lumvik {

int OpenEmptyModule(lua_State* L) {
  lua_newtable(L);
  return 1;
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
  // Removes "package" and whatever "preload" gave, table or not.
  lua_pop(L, 2);
}

}  // namespace Lumvik
