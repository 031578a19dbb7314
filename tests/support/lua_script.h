// Running script text in a test's Lua state and reading its globals back.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/lua/lua.h"

namespace swigtest {

// Runs `code`; "" on success, else the error value as text ("nil" for nil).
inline std::string RunLua(lua_State* L, const std::string& code) {
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    std::string message = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    lua_pop(L, 1);
    return message;
  }
  return "";
}

// The global `name` as text: "nil", "true"/"false", or its string form.
inline std::string Global(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  const char* text = lua_tostring(L, -1);
  std::string value = lua_isnil(L, -1)       ? "nil"
                      : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                      : text                 ? text
                                             : "?";
  lua_pop(L, 1);
  return value;
}

// Each global holds exactly its value (as Global gives it).
struct GlobalValue {
  const char* name;
  const char* value;
};
inline void ExpectGlobals(lua_State* L, std::initializer_list<GlobalValue> expected) {
  for (const GlobalValue& global : expected) EXPECT_EQ(Global(L, global.name), global.value) << global.name;
}

// Each script ends with exactly its message.
struct ScriptError {
  const char* code;
  const char* message;
};
inline void ExpectErrors(lua_State* L, std::initializer_list<ScriptError> cases) {
  for (const ScriptError& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(RunLua(L, c.code), c.message);
  }
}

}  // namespace swigtest
