#include "platform/lua/state.h"

#include <new>

#include "platform/lua/allocator.h"

namespace {

// Its address is the registry key of the context userdata.
const char contextKey = 0;

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

}  // namespace

LuaStateContext* lua_getawesomedata(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&contextKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* context = static_cast<LuaStateContext*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return context;
}

lua_State* CreateLuaState(const LuaStateOptions& options) {
  lua_State* L = lua_newstate(LuaAllocate, nullptr);
  if (!L) return nullptr;

  // The context is a userdata owned by the registry, so it goes with the state.
  lua_pushlightuserdata(L, const_cast<char*>(&contextKey));
  void* memory = lua_newuserdata(L, sizeof(LuaStateContext));
  auto* context = new (memory) LuaStateContext{};
  context->state = L;
  lua_rawset(L, LUA_REGISTRYINDEX);

  if (options.withPackage) {
    luaL_openlibs(L);
  } else {
    OpenLibrary(L, luaopen_base, "");
    OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    OpenLibrary(L, luaopen_os, LUA_OSLIBNAME);
    OpenLibrary(L, luaopen_io, LUA_IOLIBNAME);
    OpenLibrary(L, luaopen_debug, LUA_DBLIBNAME);
  }
  return L;
}

void CloseLuaState(lua_State* L) {
  if (L) lua_close(L);
}

int LuaStateContext::ProtectedCall(LuaStateContext* context, int arguments, int results) {
  if (!context || !context->state) return 0;
  lua_State* L = context->state;
  int handlerIndex = 0;
  if (context->errorHandler) {
    handlerIndex = lua_gettop(L) - arguments;
    lua_pushcfunction(L, context->errorHandler);
    lua_insert(L, handlerIndex);
  }
  int status = lua_pcall(L, arguments, results, handlerIndex);
  if (handlerIndex) lua_remove(L, handlerIndex);
  if (context->afterCallHook) context->afterCallHook(context->hookArgument);
  return status;
}
