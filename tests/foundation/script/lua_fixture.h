// A Lua state for the script tests, with helpers to run chunks and read globals.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/script/lua_object.h"
#include "platform/lua/state.h"

class LuaFixture : public ::testing::Test {
 protected:
  void SetUp() override { L = CreateLuaState(); }
  void TearDown() override { CloseState(); }

  void CloseState() {
    CloseLuaState(L);
    L = nullptr;
  }

  void Run(const std::string& chunk) { ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1); }

  LuaObject Global(const char* name) {
    lua_getglobal(L, name);
    LuaObject handle = LuaObject::FromStack(L, -1);
    lua_pop(L, 1);
    return handle;
  }

  double NumberGlobal(const char* name) {
    lua_getglobal(L, name);
    double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }

  // The global as Lua's tostring shows it.
  std::string StringGlobal(const char* name) {
    lua_getglobal(L, "tostring");
    lua_getglobal(L, name);
    lua_call(L, 1, 1);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }

  // Whether the value of global `name` is a key of the table of entries.
  bool InEntryTable(const char* name) {
    lua_getfield(L, LUA_REGISTRYINDEX, LuaObjectTable::kTableKey);
    lua_getglobal(L, name);
    lua_rawget(L, -2);
    bool found = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return found;
  }

  LuaStateContext* Context() { return lua_getawesomedata(L); }

  lua_State* L = nullptr;
};
