// Soft keys: the menu bar, the saved stacks, the lock, and presses that call
// Lua callbacks with their context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/softkeys/softkey_state.h"
#include "foundation/log/log_manager.h"
#include "platform/lua/state.h"
#include "platform/text/utf.h"

namespace {

using Lumvik::Softkey;
using Lumvik::SoftkeyState;

std::string Utf8(const BString& text) { return text::Utf16ToUtf8(text.view()); }

// Notes each update as key number and text. An empty list therefore means that the bar was not
// touched, which the tests for the lock and for empty stacks rely on.
struct RecordingBar final : Lumvik::ISoftkeyBar {
  void ShowSoftkeyText(std::int32_t which, const BString& text) override {
    shown.push_back(std::to_string(which) + ":" + Utf8(text));
  }
  std::vector<std::string> shown;
};

// Writes each line as logger, level and message, so a comparison covers all three.
struct RecordingSink final : Lumvik::Log::ILogSink {
  void Write(std::uint64_t, std::int32_t level, BString loggerName, BString message) override {
    lines.push_back(Utf8(loggerName) + "/" + std::to_string(level) + ": " + Utf8(message));
  }
  std::vector<std::string> lines;
};

class SoftkeysTest : public ::testing::Test {
 protected:
  // The soft key state takes the bar and a logger from logs_, so both are declared before it and
  // exist when it is built.
  SoftkeysTest() : state_(bar_, logs_.GetScopedLog(u"application")) {
    logs_.AddSink(&sink_, 0, BString());
    L_ = CreateLuaState();
    // The script function record stores 'nil' for no argument, the tag of a table, or otherwise
    // the argument as text, so a list of calls shows what context each press passed.
    luaL_dostring(L_,
                  "calls = {}\n"
                  "function record(arg) calls[#calls + 1] = arg == nil and 'nil' or type(arg) == 'table' and arg.tag "
                  "or tostring(arg) end\n"
                  "function fail(arg) error('boom') end\n"
                  "context = { tag = 'the context' }");
  }
  ~SoftkeysTest() override { CloseLuaState(L_); }

  LuaObject Global(const char* name) {
    lua_getglobal(L_, name);
    // The value is taken while it is on the stack, and the pop then leaves the stack as it was.
    LuaObject value = LuaObject::FromStack(L_, -1);
    lua_pop(L_, 1);
    return value;
  }
  // A key without a context; its callback receives nil.
  Softkey Key(const char16_t* text) { return Softkey(text, Global("record")); }
  std::string Text(std::int32_t which) { return Utf8(state_.GetSoftkey(which).GetText()); }
  std::string Calls() {
    luaL_dostring(L_, "return table.concat(calls, ',')");
    std::string calls = lua_tostring(L_, -1);
    lua_pop(L_, 1);
    return calls;
  }

  RecordingBar bar_;
  RecordingSink sink_;
  Lumvik::Log::LogManager logs_;
  SoftkeyState state_;
  lua_State* L_ = nullptr;
};

// Save puts both keys on their stacks and Restore takes them back. Number 7 is no soft key and
// leaves no trace on the bar.
TEST_F(SoftkeysTest, SaveSetRestoreBringsTheOldKeysBack) {
  state_.SetSoftkey(SoftkeyState::kLeft, Key(u"Menu"));
  state_.SetSoftkey(SoftkeyState::kRight, Key(u"Back"));
  state_.SetSoftkey(7, Key(u"ignored"));
  state_.Save();
  state_.SetSoftkey(SoftkeyState::kLeft, Key(u"OK"));
  state_.Restore();
  EXPECT_EQ(Text(0), "Menu");
  EXPECT_EQ(Text(1), "Back");
  // Restore shows both keys again, even the right one that had not changed since Save.
  EXPECT_EQ(bar_.shown, (std::vector<std::string>{"0:Menu", "1:Back", "0:OK", "0:Menu", "1:Back"}));
  EXPECT_TRUE(state_.GetStack(0).empty());

  bar_.shown.clear();
  state_.Restore();  // empty stacks: two lines, nothing changes
  EXPECT_EQ(sink_.lines,
            (std::vector<std::string>{"application/0: Attempted to restore a LSK that isn't in the stack!",
                                      "application/0: Attempted to restore a RSK that isn't in the stack!"}));
  EXPECT_TRUE(bar_.shown.empty());
  EXPECT_EQ(Text(0), "Menu");
}

// The lock saves the page's keys and shows its own. A key set meanwhile takes the place of "Page
// L" as what Unlock brings back, without reaching the bar or the current text.
TEST_F(SoftkeysTest, TheLastKeySetDuringALockShowsAfterTheUnlock) {
  state_.SetSoftkey(0, Key(u"Page L"));
  state_.SetSoftkey(1, Key(u"Page R"));
  state_.Lock(Key(u"A"), Key(u"B"));
  EXPECT_TRUE(state_.IsLocked());
  EXPECT_EQ(Text(0), "A");
  bar_.shown.clear();
  state_.SetSoftkey(0, Key(u"C"));  // the page below changes its key
  EXPECT_TRUE(bar_.shown.empty());
  EXPECT_EQ(Text(0), "A");
  state_.Unlock();
  EXPECT_FALSE(state_.IsLocked());
  EXPECT_EQ(Text(0), "C");
  EXPECT_EQ(Text(1), "Page R");
  EXPECT_TRUE(state_.GetStack(0).empty());
  EXPECT_TRUE(sink_.lines.empty());
}

// A second Lock first undoes the first, so the stack holds the page's key once. Saving on top of
// the lock would leave two entries, with "A" as the last.
TEST_F(SoftkeysTest, LockingAgainUnlocksOnceAndEmptiedStacksStaySafe) {
  state_.SetSoftkey(0, Key(u"Page"));
  state_.Lock(Key(u"A"), Key(u"B"));
  state_.Lock(Key(u"D"), Key(u"E"));  // unlock (which restores) then lock again
  EXPECT_EQ(state_.GetStack(0).size(), 1u);
  EXPECT_EQ(Utf8(state_.GetStack(0).back().GetText()), "Page");
  EXPECT_TRUE(sink_.lines.empty());

  state_.ClearStacks();  // a page change begins while the dialog holds the keys
  // The left stack has just been emptied under the lock, so this key becomes what Unlock restores.
  // Nothing was set for the right key, whose empty stack explains the single log line below.
  state_.SetSoftkey(0, Key(u"New page"));
  state_.Unlock();
  EXPECT_EQ(Text(0), "New page");
  EXPECT_EQ(sink_.lines,
            (std::vector<std::string>{"application/0: Attempted to restore a RSK that isn't in the stack!"}));
}

// A press calls the key's callback with its context, or with nil if it has none. A number beyond
// the two keys, or a key without a callback, does nothing.
TEST_F(SoftkeysTest, PressCallsTheCallbackWithItsContextOrNil) {
  state_.SetSoftkey(0, Softkey(u"L", Global("record"), Global("context")));
  state_.SetSoftkey(1, Key(u"R"));
  state_.Press(0);
  state_.Press(1);
  state_.Press(2);
  EXPECT_EQ(Calls(), "the context,nil");

  const int top = lua_gettop(L_);
  state_.SetSoftkey(0, Softkey(u"F", Global("fail")));
  state_.Press(0);  // the error stays inside the protected call
  // An equal stack height shows that the failed call left neither its error value nor its argument
  // behind.
  EXPECT_EQ(lua_gettop(L_), top);
  state_.SetSoftkey(0, Softkey());
  state_.Press(0);
  EXPECT_EQ(Calls(), "the context,nil");
}

// Reached from Lua with the SoftkeyState as its upvalue. Replacing the key drops the state's hold
// on callback and context, and the full collection then frees whatever nobody else holds, while
// the callback is still running.
int ClearLeftKey(lua_State* L) {
  static_cast<SoftkeyState*>(lua_touserdata(L, lua_upvalueindex(1)))->SetSoftkey(0, Softkey());
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

TEST_F(SoftkeysTest, ACallbackMayReplaceItsOwnKey) {
  lua_pushlightuserdata(L_, &state_);
  lua_pushcclosure(L_, &ClearLeftKey, 1);
  lua_setglobal(L_, "clearLeft");
  luaL_dostring(L_, "function replace(arg) clearLeft(); collectgarbage(); record(arg) end");
  lua_getglobal(L_, "replace");
  lua_newtable(L_);
  lua_pushstring(L_, "only here");
  lua_setfield(L_, -2, "tag");
  state_.SetSoftkey(0, Softkey(u"L", LuaObject::FromStack(L_, -2), LuaObject::FromStack(L_, -1)));
  // After the pop the context table is held by the key alone, since no global refers to it. The
  // collection inside the callback would free it if the press did not keep its own copy.
  lua_pop(L_, 2);
  state_.Press(0);  // the press holds its own copy of the key
  EXPECT_EQ(Calls(), "only here");
  EXPECT_EQ(Text(0), "");
}

}  // namespace
