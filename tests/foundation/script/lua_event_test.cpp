/*
 * Drives events from both sides of the script boundary: Lua chunks connect and disconnect handlers
 * through a published face, and C++ fires the event. Handlers leave their results in Lua globals,
 * which the tests read back through the fixture. Covered are handler identity, argument and result
 * conversion, errors in either direction, and handlers that outlive their state, their coroutine
 * or the event that is calling them. An event must be published under a global name before a chunk
 * can use it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/binding/event_face.h"
#include "foundation/binding/runtime.h"
#include "foundation/script/event.h"
#include "foundation/string/bstring.h"
#include "tests/foundation/script/lua_fixture.h"

namespace {

using calvane::event;

struct Widget {
  int id = 0;
};

}  // namespace

// A specialization has to stand in a namespace that encloses calvane, so the unnamed namespace is
// closed around it. It must also come before the first event signature that uses Widget.
template <>
struct calvane::ScriptType<Widget> : calvane::ScriptSingletonSlot<Widget> {};

namespace {

class LuaEventTest : public LuaFixture {
 protected:
  // The base has to run first, since it creates the state that Run uses. The log starts as an
  // empty string because the handlers append to it, and concatenating nil would raise an error.
  void SetUp() override {
    LuaFixture::SetUp();
    swigrt::DefineEventFaceClass();
    Run("log = ''");
  }

  // Publishes the face of `face` as global `name`.
  void Publish(const char* name, calvane::detail::ILuaEvent* face) {
    swigrt::PushObject(L, face, swigrt::EventFaceType(), false);  // the test keeps the event
    lua_setglobal(L, name);
  }
};

TEST_F(LuaEventTest, HandlersWithAndWithoutSelf) {
  event<void(int)> ev;
  Publish("ev", &ev);
  // A handler is identified by its function together with its self: r1 and r2 differ in self,
  // while r3 repeats r1. Connected without a self, plain gets the value as its first argument.
  Run("function record(self, value)\n"
      "  log = log .. (type(self) == 'table' and self.name or tostring(self)) .. ':' .. tostring(value) .. ' '\n"
      "end\n"
      "one, two = {name = 'one'}, {name = 'two'}\n"
      "plain = function(value) log = log .. 'plain:' .. value .. ' ' end\n"
      "r1 = ev:Connect(record, one)\n"
      "r2 = ev:Connect(record, two)\n"
      "r3 = ev:Connect(record, one)\n"
      "r4 = ev:Connect(plain)\n");
  EXPECT_EQ(StringGlobal("r1") + StringGlobal("r2"), "truetrue");
  EXPECT_EQ(StringGlobal("r3"), "false") << "same function, same self";
  EXPECT_EQ(StringGlobal("r4"), "true");

  // 40000 lies beyond the signed 16-bit range and -3 is negative; both must arrive without a
  // fraction or a changed sign.
  ev.Invoke(40000);
  ev.Invoke(-3);
  EXPECT_EQ(StringGlobal("log"), "one:40000 two:40000 plain:40000 one:-3 two:-3 plain:-3 ")
      << "whole numbers cross exactly";

  Run("log = '' d1 = ev:Disconnect(record, two) d2 = ev:Disconnect(record, two) d3 = ev:Disconnect(plain)");
  EXPECT_EQ(StringGlobal("d1") + StringGlobal("d2") + StringGlobal("d3"), "truefalsetrue");
  ev.Invoke(1);
  EXPECT_EQ(StringGlobal("log"), "one:1 ");
}

TEST_F(LuaEventTest, NilConnectsNothingAndOtherValuesAnInertHandler) {
  event<void()> ev;
  Publish("ev", &ev);
  // The number 5 becomes a handler that does nothing. The string would become an equal one, so it
  // is refused as a duplicate and one entry remains.
  Run("a = ev:Connect(nil) b = ev:Connect(5) c = ev:Connect('text')");
  EXPECT_EQ(StringGlobal("a"), "false");
  EXPECT_EQ(StringGlobal("b"), "true");
  EXPECT_EQ(StringGlobal("c"), "false") << "two inert handlers are equal";
  EXPECT_EQ(ev.EntryCount(), 1u);
  ev.Invoke();
  Run("d = ev:Disconnect({})");
  EXPECT_EQ(StringGlobal("d"), "true") << "any non-function removes the inert handler";
  EXPECT_EQ(ev.EntryCount(), 0u);
}

TEST_F(LuaEventTest, ArgumentsCrossByKind) {
  event<void(bool, double, BString, LuaObject, Widget*, Widget)> ev;
  Publish("ev", &ev);
  Run("ev:Connect(function(flag, number, text, context, pointer, record)\n"
      "  got = {flag, number, text, context, pointer, record}\n"
      "end)\n"
      "context = {}");
  Widget widget;
  // Any non-null pointer will do as the type record here. The slot is static, so it is cleared
  // after the firing to keep later tests from seeing it.
  calvane::ScriptType<Widget>::record = reinterpret_cast<swig_type_info*>(0x20);
  ev.Invoke(true, 1.25, BString(u"h\u00e9llo"), Global("context"), &widget, Widget{});
  calvane::ScriptType<Widget>::record = nullptr;
  // The character U+00E9 crosses as UTF-8, the two bytes 195 and 169 in Lua's decimal escapes.
  Run("assert(got[1] == true and got[2] == 1.25)\n"
      "assert(got[3] == 'h\\195\\169llo', got[3])\n"
      "assert(got[4] == context)\n"
      "assert(type(got[5]) == 'userdata' and type(got[6]) == 'userdata')");
  lua_getglobal(L, "got");
  lua_rawgeti(L, -1, 5);
  // The pointer argument keeps its address. The Widget passed by value has no address known to the
  // test, so only its Lua type is checked.
  EXPECT_EQ(lua_touserdata(L, -1), &widget);
  lua_pop(L, 2);
}

TEST_F(LuaEventTest, ScriptErrorsGoToTheErrorHandlerAndTheFiringGoesOn) {
  // The error handler is a lambda without captures, so it can reach a counter only if that is
  // static; the counter is reset in case the test runs more than once in a process.
  static int reported = 0;
  reported = 0;
  Context()->errorHandler = [](lua_State* L) {
    ++reported;
    return 1;
  };
  event<void()> ev;
  Publish("ev", &ev);
  Run("ev:Connect(function() error('boom') end) ev:Connect(function() log = 'second' end)");
  int top = lua_gettop(L);
  ev.Invoke();
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(StringGlobal("log"), "second");
  EXPECT_EQ(lua_gettop(L), top) << "the stack is left as it was";
}

TEST_F(LuaEventTest, LuaHandlersAnswerHooks) {
  event<int(int)> hook;
  Publish("hook", &hook);
  Run("hook:Connect(function(v) return v * 3 + 0.5 end)");
  // The handler returns 4 * 3 + 0.5 = 12.5, which is cut to 12 for the int result.
  EXPECT_EQ(hook.Invoke(4), 12);
  Run("hook:Connect(function() error('no answer') end)");
  // The first handler still succeeds with 12, but the last one decides the answer even when it
  // fails.
  EXPECT_EQ(hook.Invoke(4), 0) << "a failed call answers the default";
}

TEST_F(LuaEventTest, AHandlerWhoseStateClosedIsSkipped) {
  event<void(int)> ev;
  Publish("ev", &ev);
  Run("ev:Connect(function() log = 'called' end) ev:Connect(print)");
  // From here on the event outlives the state, so its handlers are later destroyed with no Lua
  // state left to release anything in.
  CloseState();
  ev.Invoke(1);  // both handles are empty now; nothing runs, nothing crashes
  EXPECT_EQ(ev.EntryCount(), 2u);
}

TEST_F(LuaEventTest, NaNSelfAndCoroutineConnections) {
  event<void(int)> ev;
  Publish("ev", &ev);
  // NaN cannot be a table key in Lua, so such a self cannot be stored by value like others. The
  // second handler is connected from a coroutine that is then dropped and collected, so calling it
  // must not depend on that coroutine's state.
  Run("ev:Connect(function(self, v) nanSelf = (self ~= self) end, 0/0)\n"
      "local co = coroutine.create(function() ev:Connect(function(v) fromCoroutine = v end) end)\n"
      "assert(coroutine.resume(co))\n"
      "co = nil collectgarbage()");
  ev.Invoke(9);
  EXPECT_EQ(StringGlobal("nanSelf"), "true");
  EXPECT_EQ(NumberGlobal("fromCoroutine"), 9);
  Run("again = ev:Connect(function() end, 0/0)");
  EXPECT_EQ(StringGlobal("again"), "true");
}

TEST_F(LuaEventTest, OwnerDestroyedByALuaHandlerMidFiring) {
  struct Owner {
    event<void()> changed;
  };
  // Static so that the C function registered below, which cannot capture, can reach it.
  static std::unique_ptr<Owner> owner;
  owner = std::make_unique<Owner>();
  Publish("changed", &owner->changed);
  lua_register(L, "destroyOwner", [](lua_State*) {
    owner.reset();
    return 0;
  });
  // The 'b' after destroyOwner shows that the running Lua function survives the loss of the event
  // that called it, while the second handler is not reached.
  Run("changed:Connect(function() log = log .. 'a' destroyOwner() log = log .. 'b' end)\n"
      "changed:Connect(function() log = log .. 'never' end)");
  owner->changed.Invoke();
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(StringGlobal("log"), "ab");
}

TEST_F(LuaEventTest, NativeExceptionsBecomeLuaErrors) {
  event<void()> ev;
  // The callback throws from inside Connect. The exception must be turned into a Lua error before
  // it reaches the interpreter, so that pcall returns false and the message.
  ev.SetCountCallback(calvane::delegate<void(unsigned)>(
      new calvane::detail::FunctionDelegate<void(unsigned)>([](unsigned) { throw std::runtime_error("no room"); })));
  Publish("ev", &ev);
  // The second call passes a plain table in place of the event, which must also end as an error
  // that pcall can catch.
  Run("ok, message = pcall(ev.Connect, ev, function() end)\n"
      "bad, wrong = pcall(ev.Connect, {}, function() end)");
  EXPECT_EQ(StringGlobal("ok"), "false");
  EXPECT_EQ(StringGlobal("message"), "no room");
  EXPECT_EQ(StringGlobal("bad"), "false");
}

TEST_F(LuaEventTest, UnscriptableSignaturesRefuseLuaHandlers) {
  // A raw byte pointer has no script form, so Connect answers false although it is given a proper
  // function.
  event<void(const unsigned char*, unsigned)> mailStore;
  Publish("ev", &mailStore);
  Run("r = ev:Connect(function() end)");
  EXPECT_EQ(StringGlobal("r"), "false");
}

}  // namespace
