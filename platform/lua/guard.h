// Turns C++ exceptions into Lua errors.
//
// Every C function that Lua calls is wrapped: a std::exception thrown inside
// becomes a Lua error whose message is the exception's text. Lua's own errors
// (which the C++ build throws as a different type) pass through untouched.
//
//   lua_pushcfunction(L, LuaGuarded<MyFunction>);
#pragma once

#include <exception>
#include <utility>

#include "platform/lua/lua.h"

// Runs `body()` (returning the number of results); a std::exception becomes a
// Lua error raised in L.
template <class Body>
int CallLuaGuarded(lua_State* L, Body&& body) {
  bool failed = false;
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& error) {
    lua_pushstring(L, error.what());
    failed = true;
  }
  if (failed) lua_error(L);  // outside the handler: the exception is finished
  return 0;
}

template <lua_CFunction Function>
int LuaGuarded(lua_State* L) {
  return CallLuaGuarded(L, [L] { return Function(L); });
}
