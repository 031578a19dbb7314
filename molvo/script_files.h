// The engine's script loading and Lua error reporting, shared by movies,
// assets and the shell's page scripts.
//
// UI thread only, like every Lua state.
#pragma once

#include "foundation/string/bstring.h"
#include "platform/lua/lua.h"

namespace molvo {

// Reports the error message on top of L's stack ("Lua error: <message>")
// through the engine's trace and pops it.
void LuaError(lua_State* L);

// Loads a script file as a chunk onto L's stack, as luaL_loadfile does;
// `path` is a device path ("\Windows\a.lua"), a "file://" location or a
// Linux path. Returns 0 or the Lua error status with the message pushed.
int LuaLoadFile(lua_State* L, const BString& path);

}  // namespace molvo
