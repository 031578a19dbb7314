#include "platform/lua/state.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/clock/clock.h"
#include "platform/lua/allocator.h"
#include "platform/lua/test_control.h"

namespace {

// Its address is the registry key of the state record.
const char contextKey = 0;

// How many script instructions run between two looks at the clock.
constexpr int kInstructionsPerCheck = 10000;

std::atomic<std::uint32_t> g_callBoundMs{static_cast<std::uint32_t>(kScriptCallBound.count())};

// What the library keeps per state: the context the shell reads, and the
// running call from native code that the bound watches.
struct StateRecord {
  LuaStateContext context;
  int callDepth = 0;  // nested calls from native code now running
  // When the outermost call was first seen by the hook: the clock is read
  // there, not on every call, which keeps short calls free of it.
  bool callTimed = false;
  std::uint32_t callStart = 0;
};
static_assert(std::is_standard_layout_v<StateRecord> && offsetof(StateRecord, context) == 0);

StateRecord* RecordOf(LuaStateContext* context) { return reinterpret_cast<StateRecord*>(context); }

// Counts one call from native code into L while it runs (nothing for a
// state that CreateLuaState did not make).
class BoundedCall {
 public:
  explicit BoundedCall(lua_State* L) : m_record(RecordOf(lua_getawesomedata(L))) {
    if (m_record && m_record->callDepth++ == 0) m_record->callTimed = false;
  }
  ~BoundedCall() {
    if (m_record) --m_record->callDepth;
  }
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;

 private:
  StateRecord* m_record;
};

// The count hook: stops a call from native code that has run past the bound.
void StopOverlongCall(lua_State* L, lua_Debug*) {
  StateRecord* record = RecordOf(lua_getawesomedata(L));
  if (!record || record->callDepth == 0) return;
  const std::uint32_t now = sysclock::GetTickCount();
  if (!record->callTimed) {
    record->callTimed = true;
    record->callStart = now;
    return;
  }
  const std::uint32_t bound = g_callBoundMs.load(std::memory_order_relaxed);
  if (now - record->callStart < bound) return;
  luaL_where(L, 0);  // the running script's position (level 0 inside a hook)
  lua_pushfstring(L, "the script ran longer than %d ms and was stopped", static_cast<int>(bound));
  lua_concat(L, 2);
  lua_error(L);
}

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

  // The record is a userdata owned by the registry, so it goes with the state.
  lua_pushlightuserdata(L, const_cast<char*>(&contextKey));
  void* memory = lua_newuserdata(L, sizeof(StateRecord));
  auto* record = new (memory) StateRecord{};
  record->context.state = L;
  lua_rawset(L, LUA_REGISTRYINDEX);
  // Coroutines made later inherit the hook.
  lua_sethook(L, StopOverlongCall, LUA_MASKCOUNT, kInstructionsPerCheck);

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
  int status = 0;
  {
    const BoundedCall bounded(L);
    status = lua_pcall(L, arguments, results, handlerIndex);
  }
  if (handlerIndex) lua_remove(L, handlerIndex);
  if (context->afterCallHook) context->afterCallHook(context->hookArgument);
  return status;
}

namespace lualib::testing {

void SetScriptCallBound(std::chrono::milliseconds bound) {
  g_callBoundMs.store(static_cast<std::uint32_t>(bound.count()), std::memory_order_relaxed);
}

void ResetScriptCallBound() { SetScriptCallBound(kScriptCallBound); }

}  // namespace lualib::testing
