// Lua states and their per-state context.
//
// Each state has one LuaStateContext, made with the state and freed when it
// closes. It is kept in the Lua registry, so `lua_getawesomedata` finds it from
// the main state and from every coroutine of it. Its `state` is always the main
// state. UI thread only, like every Lua state.
//
// A call from native code into a script (ProtectedCall) may run for at most
// kScriptCallBound, counted over the outermost such call of the state: a
// count hook that every state and its coroutines carry (it looks at the
// system clock every few thousand script instructions) stops a script that
// runs past it with a Lua error, which the error handler reports like any
// other. Native code the script calls is not interrupted; the hook fires at
// the script's next instructions.
#pragma once

#include <chrono>

#include "platform/lua/lua.h"

struct LuaStateContext {
  lua_State* state = nullptr;                       // the main state; null means no state
  lua_CFunction errorHandler = nullptr;             // message handler of protected calls
  void (*afterCallHook)(void* argument) = nullptr;  // runs after each protected call
  void* hookArgument = nullptr;

  // Calls the function below the top `arguments` values with the error handler
  // inserted beneath it, bounded in time, then runs the after-call hook.
  // Returns the status of the protected call, 0 when the context has no state
  // (nothing is called).
  static int ProtectedCall(LuaStateContext* context, int arguments, int results);
};

// How long one call from native code into a script may run.
inline constexpr std::chrono::milliseconds kScriptCallBound{10000};

// The context of `L` or of the state `L` is a coroutine of; null for a state
// that was not made by CreateLuaState.
LuaStateContext* lua_getawesomedata(lua_State* L);

struct LuaStateOptions {
  bool withPackage = true;  // without `package`, no module can be required
};

// A new state on the system allocator with the standard libraries open.
lua_State* CreateLuaState(const LuaStateOptions& options = {});
void CloseLuaState(lua_State* L);
