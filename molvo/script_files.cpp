#include "molvo/script_files.h"

#include <string>

#include "molvo/base/debug.h"
#include "molvo/file_path.h"
#include "platform/lua/convert.h"

namespace molvo {

void LuaError(lua_State* L) {
  std::string report = "Lua error: ";
  report += lua_isstring(L, -1) ? std::string(luaconv::ReadUtf8(L, -1)) : std::string("(no message)");
  lua_pop(L, 1);
  Debug::Trace(report);
}

int LuaLoadFile(lua_State* L, const BString& path) {
  const auto file = ResolveFilePath(path.view());
  if (!file) {
    lua_pushstring(L, "cannot open a path outside the device root");
    return LUA_ERRFILE;
  }
  return luaL_loadfile(L, file->c_str());
}

}  // namespace molvo
