/*
 * Exercises the layer between C++ and Lua: value conversion, exceptions turned into Lua errors,
 * per-state contexts, protected calls with a time limit, and the block-counting allocator. Most
 * tests share a fixture that opens a fresh state for each test and closes it afterwards, and they
 * work on its stack, pushing a value and reading it back. Tests of calls go through the
 * LuaStateContext found with lua_getawesomedata, which carries the error handler and the hook run
 * after a call. The allocator test manages its own state, since it compares block counts before
 * and after.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/lua/allocator.h"
#include "platform/lua/convert.h"
#include "platform/lua/guard.h"
#include "platform/lua/state.h"
#include "platform/lua/test_control.h"

namespace {

class LuaLayer : public ::testing::Test {
 protected:
  void SetUp() override { L = CreateLuaState(); }
  void TearDown() override { CloseLuaState(L); }

  // Runs a chunk; fails the test with Lua's message on error.
  void Run(const char* chunk) { ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1); }

  lua_State* L = nullptr;
};

// Floor, not truncation: -1.5 becomes -2, which as unsigned is 2^32 - 2, or 0xFFFFFFFE. Values
// above the int32 range wrap, so 0xFF00FF00 reads as -16711936 when signed.
TEST_F(LuaLayer, NumbersFromScriptsBecomeIntegersByFloor) {
  struct Case {
    double script;
    std::int32_t asInt;
    std::uint32_t asUnsigned;
  } cases[] = {
      {2.75, 2, 2},          {-1.5, -2, 0xFFFFFFFEu},
      {1.5, 1, 1},           {-0.5, -1, 0xFFFFFFFFu},
      {NAN, 0, 0},           {4278255360.0 /* 0xFF00FF00 */, static_cast<std::int32_t>(0xFF00FF00u), 0xFF00FF00u},
      {40000, 40000, 40000}, {1e300, -1, 0xFFFFFFFFu},  // saturates to int64 max, then wraps modulo 2^32
  };
  for (const Case& c : cases) {
    lua_pushnumber(L, c.script);
    EXPECT_EQ(luaconv::ReadInteger<std::int32_t>(L, -1), c.asInt) << c.script;
    EXPECT_EQ(luaconv::ReadInteger<std::uint32_t>(L, -1), c.asUnsigned) << c.script;
    lua_pop(L, 1);
  }
}

TEST_F(LuaLayer, NonNumbersReadAsZeroAndNumericStringsConvert) {
  lua_pushstring(L, "12.9");
  EXPECT_EQ(luaconv::ReadInteger<int>(L, -1), 12);
  lua_pushstring(L, "abc");
  EXPECT_EQ(luaconv::ReadInteger<int>(L, -1), 0);
  lua_pushnil(L);
  EXPECT_EQ(luaconv::ReadInteger<int>(L, -1), 0);
  EXPECT_EQ(luaconv::ReadInteger<int>(L, 50), 0);  // absent index
}

TEST_F(LuaLayer, WholeNumbersCrossExactly) {
  // Chosen to fall outside 16 bits (40000, -32769), outside int32 (0xFF00FF00) and outside 32 bits
  // altogether (2^40). All are far below 2^53, so a double holds them exactly.
  for (std::int64_t n : {std::int64_t{40000}, std::int64_t{-32769}, std::int64_t{0xFF00FF00}, std::int64_t{1} << 40}) {
    luaconv::PushInteger(L, n);
    EXPECT_EQ(lua_tonumber(L, -1), static_cast<double>(n));
    EXPECT_EQ(luaconv::ReadInteger<std::int64_t>(L, -1), n);
    lua_pop(L, 1);
  }
}

TEST_F(LuaLayer, RawFixedValuesCrossAsSeconds) {
  // The raw value counts 65536ths: 32768 / 65536 = 0.5.
  luaconv::PushFixed(L, 32768);
  EXPECT_EQ(lua_tonumber(L, -1), 0.5);
  lua_pushnumber(L, 0.5);
  EXPECT_EQ(luaconv::ReadFixed(L, -1), 32768);
  // Scaled, this is about -65536.66. Truncation gives -65536 where the floor used by ReadInteger
  // would give -65537.
  lua_pushnumber(L, -1.00001);  // truncated toward zero
  EXPECT_EQ(luaconv::ReadFixed(L, -1), -65536);
  lua_pushnumber(L, NAN);
  EXPECT_EQ(luaconv::ReadFixed(L, -1), 0);
}

TEST_F(LuaLayer, TextCrossesAsUtf8) {
  const std::u16string text = u"Ä\u0434 \U0001F600 end";
  luaconv::PushText(L, text);
  EXPECT_EQ(std::string(lua_tostring(L, -1)), "Ä\xD0\xB4 \xF0\x9F\x98\x80 end");
  EXPECT_EQ(luaconv::ReadText(L, -1), text);

  luaconv::PushText(L, u"");
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);

  lua_pushlstring(L, "ab\0cd", 5);
  EXPECT_EQ(luaconv::ReadText(L, -1), u"ab");  // cut at the first NUL

  // The literal is split because "b" is a hex digit and would be read as part of \xFF. The stray
  // byte and the cut-off sequence E2 82 each become one replacement character.
  lua_pushstring(L,
                 "a\xFF"
                 "b\xE2\x82");
  EXPECT_EQ(luaconv::ReadText(L, -1), u"a\uFFFDb\uFFFD");

  luaconv::PushText(L, std::u16string(1, char16_t(0xD800)) + u"x");  // lone surrogate
  EXPECT_EQ(luaconv::ReadText(L, -1), u"\uFFFDx");

  // Two UTF-8 bytes per character, so 2000 bytes have to survive the round trip.
  std::u16string longText(1000, u'\u0439');
  luaconv::PushText(L, longText);
  EXPECT_EQ(luaconv::ReadText(L, -1), longText);
}

int ThrowsRuntimeError(lua_State*) { throw std::runtime_error("SetTimer returned an error."); }

int RaisesLuaError(lua_State* L) { return luaL_error(L, "plain lua error"); }

TEST_F(LuaLayer, ExceptionInCFunctionArrivesAsLuaErrorWithItsText) {
  // The guarded function is a template argument, so each instance is a plain C function that Lua
  // can register without any captured state.
  lua_register(L, "thrower", LuaGuarded<ThrowsRuntimeError>);
  lua_register(L, "raiser", LuaGuarded<RaisesLuaError>);
  Run("ok1, msg1 = pcall(thrower) ok2, msg2 = pcall(raiser)");
  lua_getglobal(L, "ok1");
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_getglobal(L, "msg1");
  EXPECT_STREQ(lua_tostring(L, -1), "SetTimer returned an error.");
  lua_getglobal(L, "msg2");
  // Searched for and not compared whole, because luaL_error may put position information in front
  // of the text.
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("plain lua error"), std::string::npos);
}

TEST_F(LuaLayer, OneContextPerStateFoundFromCoroutines) {
  LuaStateContext* context = lua_getawesomedata(L);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->state, L);
  EXPECT_EQ(lua_getawesomedata(L), context);

  lua_State* thread = lua_newthread(L);
  EXPECT_EQ(lua_getawesomedata(thread), context);
  // Popped only after the check: the stack slot is what keeps the coroutine from being collected.
  lua_pop(L, 1);

  lua_State* other = CreateLuaState();
  EXPECT_NE(lua_getawesomedata(other), context);
  EXPECT_EQ(lua_getawesomedata(other)->state, other);
  CloseLuaState(other);
}

TEST_F(LuaLayer, StateWithoutPackageHasNoRequire) {
  // Leaves out the package library alone; string is still there, and the fixture's default state
  // has both.
  lua_State* bare = CreateLuaState({.withPackage = false});
  lua_getglobal(bare, "package");
  EXPECT_TRUE(lua_isnil(bare, -1));
  lua_getglobal(bare, "string");
  EXPECT_TRUE(lua_istable(bare, -1));
  CloseLuaState(bare);

  lua_getglobal(L, "package");
  EXPECT_TRUE(lua_istable(L, -1));
}

// Lua takes a plain function pointer as the handler, so the count has to live outside it.
int failingHandlerCalls = 0;
int CountingHandler(lua_State* L) {
  ++failingHandlerCalls;
  lua_pushstring(L, "handled");
  return 1;
}
int hookCalls = 0;
// The context hands its hookArgument back untyped, so it must point to an int. The test passes
// step, which is 1, making the sum a count of calls.
void CountingHook(void* argument) { hookCalls += *static_cast<int*>(argument); }

TEST_F(LuaLayer, ProtectedCallInsertsAndRemovesTheHandler) {
  LuaStateContext* context = lua_getawesomedata(L);
  int step = 1;
  context->errorHandler = CountingHandler;
  context->afterCallHook = CountingHook;
  context->hookArgument = &step;

  lua_pushinteger(L, 7);  // something below the call that must stay put
  luaL_loadstring(L, "local a = ... error('boom ' .. a)");
  lua_pushstring(L, "x");
  // The stack holds 7, the chunk and "x". The failed call replaces chunk and argument with the
  // handler's one result, leaving two entries, so the handler itself is gone too. The hook runs
  // even though the call failed.
  EXPECT_EQ(LuaStateContext::ProtectedCall(context, 1, 0), LUA_ERRRUN);
  EXPECT_EQ(failingHandlerCalls, 1);
  EXPECT_EQ(hookCalls, 1);
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_STREQ(lua_tostring(L, -1), "handled");
  lua_pop(L, 1);

  luaL_loadstring(L, "return 1, 2");
  // Success leaves 7, 1, 2: the results sit directly above the untouched value.
  EXPECT_EQ(LuaStateContext::ProtectedCall(context, 0, 2), 0);
  ASSERT_EQ(lua_gettop(L), 3);
  EXPECT_EQ(lua_tonumber(L, 2), 1);
  EXPECT_EQ(lua_tonumber(L, 3), 2);

  // Without a state or handler the call does nothing, reports success and leaves L's stack alone.
  LuaStateContext empty{};
  EXPECT_EQ(LuaStateContext::ProtectedCall(&empty, 0, 0), 0);
  EXPECT_EQ(lua_gettop(L), 3);
}

TEST_F(LuaLayer, ScriptCallsThatNeverEndAreStoppedAtTheBound) {
  // The bound outlives this test's state, which is why it is reset at the end.
  lualib::testing::SetScriptCallBound(std::chrono::milliseconds(30));
  LuaStateContext* context = lua_getawesomedata(L);
  // The coroutine loops on a Lua thread of its own, so the limit must reach beyond the main one.
  // In the last chunk pcall swallows the first stop, and the loop after it has to be stopped as
  // well.
  const char* neverEnding[] = {
      "while true do end", "coroutine.wrap(function() while true do end end)()",
      "pcall(function() while true do end end) while true do end",  // caught once, stopped again
  };
  for (const char* chunk : neverEnding) {
    ASSERT_EQ(luaL_loadstring(L, chunk), 0);
    EXPECT_EQ(LuaStateContext::ProtectedCall(context, 0, 0), LUA_ERRRUN) << chunk;
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("the script ran longer than 30 ms and was stopped"),
              std::string::npos)
        << lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  luaL_loadstring(L, "done = 0 for i = 1, 1000 do done = i end");
  EXPECT_EQ(LuaStateContext::ProtectedCall(context, 0, 0), 0) << "the next call gets its own time";
  lualib::testing::ResetScriptCallBound();
}

TEST(Allocator, LiveBlocksReturnToZeroAfterClose) {
  // Counts are compared with this starting value, so blocks already live elsewhere do not matter.
  long before = fast_live_blocks();
  lua_State* L = CreateLuaState();
  EXPECT_GT(fast_live_blocks(), before);
  luaL_dostring(L, "t = {} for i = 1, 1000 do t[i] = tostring(i) end");
  CloseLuaState(L);
  EXPECT_EQ(fast_live_blocks(), before);

  void* block = fast_malloc(10);
  block = fast_realloc(block, 1000);
  // Growing a block keeps the count, whether or not it moved. A size of 0 frees it and returns
  // null, and freeing null changes nothing.
  EXPECT_EQ(fast_live_blocks(), before + 1);
  EXPECT_EQ(fast_realloc(block, 0), nullptr);
  EXPECT_EQ(fast_live_blocks(), before);
  fast_free(nullptr);
  fast_compact();
  EXPECT_EQ(fast_live_blocks(), before);
}

}  // namespace
