/*
 * Publishes a script object under its global name in a Lua state, leaving the stack balanced.
 */
#include "app/pages/script_global.h"

#include "platform/lua/convert.h"

namespace Lumvik {

void IScriptGlobal::PublishScriptGlobal(lua_State* L) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  luaconv::PushText(L, GetGlobalName().view());
  GetScriptObject().Push(L);
  // Index -3 is the globals table, below key and value; a raw set bypasses its metamethods.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace Lumvik
