/*
 * Checks the lifetime of handles to Lua values: handles to one value share an entry, the last one
 * to leave removes it, and closing the state empties those still alive. The tests look at both
 * sides, the C++ handle and the entry table in the Lua registry, which InEntryTable reads. NaN,
 * coroutines and a second state are the cases where sharing by value or pushing back needs special
 * care. The last tests cover the replaceable push operation for native objects and the intrusive
 * reference count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "foundation/script/intrusive.h"
#include "foundation/script/lua_object.h"
#include "foundation/script/script_object.h"
#include "tests/foundation/script/lua_fixture.h"

namespace {

class LuaObjectTest : public LuaFixture {};

TEST_F(LuaObjectTest, HandlesOfOneValueShareAnEntryAndTheLastRemovesIt) {
  Run("f = function() return 7 end");
  // Held in optionals so that reset can end each handle's life at a chosen point.
  auto first = std::make_optional(Global("f"));
  std::optional<LuaObject> second = Global("f");
  ASSERT_TRUE(first->IsValid());
  EXPECT_EQ(first->GetEntry(), second->GetEntry());
  EXPECT_EQ(first->GetType(), LUA_TFUNCTION);
  EXPECT_EQ(first->GetState(), L);
  // Read now, because the entry no longer exists when the slot is checked after the second reset.
  int reference = first->GetEntry()->reference;
  EXPECT_TRUE(InEntryTable("f"));

  first.reset();
  ASSERT_TRUE(second->IsValid());
  int top = lua_gettop(L);
  second->Push();
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 7);
  lua_settop(L, top);

  second.reset();
  EXPECT_FALSE(InEntryTable("f"));
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  // Asks only that the function is gone, not for nil, because luaL_unref can leave a number from
  // its free list in a released slot.
  EXPECT_FALSE(lua_isfunction(L, -1)) << "the registry reference is freed";
  lua_pop(L, 1);
}

TEST_F(LuaObjectTest, NilGivesAnEmptyHandle) {
  lua_pushnil(L);
  LuaObject empty = LuaObject::FromStack(L, -1);
  lua_pop(L, 1);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.GetState(), nullptr);
  int top = lua_gettop(L);
  empty.Push();
  EXPECT_EQ(lua_gettop(L), top) << "an empty handle pushes nothing";
  // The stack is empty here, so index 5 lies above its top.
  EXPECT_EQ(LuaObjectTable::GetEntry(L, 5), nullptr) << "an absent index reads as nil";

  LuaObject copy(empty);
  EXPECT_FALSE(copy.IsValid());
}

TEST_F(LuaObjectTest, AssignmentLeavesTheOldValueAndJoinsTheNew) {
  Run("t = {} u = {}");
  LuaObject handle = Global("t");
  LuaObject& same = handle;
  // This is the only handle on the entry. An assignment that let go of the old value before
  // joining the new one would remove the entry it is about to join.
  handle = same;  // self-assignment changes nothing
  ASSERT_TRUE(handle.IsValid());
  EXPECT_TRUE(InEntryTable("t"));

  handle = Global("u");
  EXPECT_FALSE(InEntryTable("t")) << "its last handle left";
  EXPECT_TRUE(InEntryTable("u"));

  handle = LuaObject();
  EXPECT_FALSE(handle.IsValid());
  EXPECT_FALSE(InEntryTable("u"));
}

TEST_F(LuaObjectTest, MovedHandlesKeepTheEntry) {
  Run("t = {}");
  LuaObject original = Global("t");
  LuaObject moved(std::move(original));
  EXPECT_FALSE(original.IsValid());
  ASSERT_TRUE(moved.IsValid());
  LuaObject target;
  target = std::move(moved);
  EXPECT_TRUE(InEntryTable("t"));
  // The table loses its entry as soon as this one handle lets go, which shows that neither
  // moved-from handle still counts as a holder.
  target = LuaObject();
  EXPECT_FALSE(InEntryTable("t"));
}

TEST_F(LuaObjectTest, ClosingTheStateEmptiesLiveHandles) {
  Run("f = function() end t = {}");
  LuaObject function = Global("f");
  // The copy shares the function's entry, so closing the state has to empty every handle on an
  // entry and not just one.
  LuaObject copy = function;
  LuaObject table = Global("t");
  CloseState();
  EXPECT_FALSE(function.IsValid());
  EXPECT_FALSE(copy.IsValid());
  EXPECT_EQ(table.GetEntry(), nullptr);
  LuaObject later = copy;  // copying and destroying now touch nothing
  EXPECT_FALSE(later.IsValid());
}

TEST_F(LuaObjectTest, PushIntoAnotherStateGivesNil) {
  Run("t = {}");
  LuaObject table = Global("t");
  lua_State* other = CreateLuaState();
  // A value belongs to the state that made it. In a foreign state a nil takes its place, so the
  // push still adds exactly one value.
  table.PushInto(lua_getawesomedata(other));
  EXPECT_EQ(lua_gettop(other), 1);
  EXPECT_TRUE(lua_isnil(other, -1));
  CloseLuaState(other);

  LuaStateContext stateless{};
  int top = lua_gettop(L);
  table.PushInto(&stateless);
  EXPECT_EQ(lua_gettop(L), top) << "a context without state gets nothing";
  table.PushInto(Context());
  EXPECT_TRUE(lua_istable(L, -1));
  lua_pop(L, 1);
}

TEST_F(LuaObjectTest, NaNIsKeptWithoutSharingAnEntry) {
  Run("nan = 0/0");
  // NaN cannot be a table key in Lua, so an entry cannot be found again by its value; each handle
  // gets an entry of its own.
  std::optional<LuaObject> first = Global("nan");
  std::optional<LuaObject> second = Global("nan");
  ASSERT_TRUE(first->IsValid());
  ASSERT_TRUE(second->IsValid());
  EXPECT_NE(first->GetEntry(), second->GetEntry()) << "NaN equals nothing, not even itself";
  EXPECT_EQ(first->GetType(), LUA_TNUMBER);

  lua_gc(L, LUA_GCCOLLECT, 0);  // the entries stay anchored
  ASSERT_TRUE(first->IsValid());
  first->Push();
  EXPECT_TRUE(std::isnan(lua_tonumber(L, -1)));
  lua_pop(L, 1);

  // Kept only as a key: the address is looked up as a light userdata after the entry is gone and
  // is not dereferenced.
  LuaObjectEntry* entry = second->GetEntry();
  first.reset();
  second.reset();
  lua_getfield(L, LUA_REGISTRYINDEX, LuaObjectTable::kTableKey);
  lua_pushlightuserdata(L, entry);
  lua_rawget(L, -2);
  EXPECT_TRUE(lua_isnil(L, -1)) << "the anchor goes with the last handle";
  lua_pop(L, 2);
}

std::optional<LuaObject> madeInCoroutine;

// A C function for Lua cannot capture, so it leaves the handle in the variable above. The state it
// receives is the coroutine's, not the main one.
int KeepArgument(lua_State* L) {
  madeInCoroutine = LuaObject::FromStack(L, 1);
  return 0;
}

TEST_F(LuaObjectTest, AHandleMadeInACoroutineRecordsTheMainState) {
  lua_register(L, "keep", KeepArgument);
  // The coroutine is dropped and collected before the handle is used, so a handle that had
  // recorded the coroutine's state would now hold a dead pointer.
  Run("local co = coroutine.create(function() keep(function() return 'kept' end) end)\n"
      "assert(coroutine.resume(co))\n"
      "co = nil\n"
      "collectgarbage()");
  ASSERT_TRUE(madeInCoroutine && madeInCoroutine->IsValid());
  EXPECT_EQ(madeInCoroutine->GetState(), L);
  madeInCoroutine->Push();
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "kept");
  lua_pop(L, 1);
  // The variable outlives the test, so the handle is released while its state is still open.
  madeInCoroutine.reset();
}

// Not a real record: the tests only need a non-null pointer that can be compared.
swig_type_info* FakeType() { return reinterpret_cast<swig_type_info*>(0x10); }

struct PushRecord {
  void* object = nullptr;
  swig_type_info* type = nullptr;
  // Starts at -1 so that a push that did not happen differs from one with own false (0) or true
  // (1).
  int own = -1;
};
PushRecord lastPush;

void RecordPush(lua_State* L, const calvane::SwigScriptObject& pushed) {
  lastPush = {pushed.object, pushed.type, pushed.own ? 1 : 0};
  // Leaves one value on the stack, as the default operation does.
  lua_pushstring(L, "object");
}

TEST_F(LuaObjectTest, ScriptObjectsPushThroughTheInstalledOperation) {
  int target = 0;
  calvane::SwigScriptObject{nullptr, &target, true}.Push(L);
  EXPECT_TRUE(lua_isnil(L, -1)) << "no type record, no object";
  calvane::SwigScriptObject{FakeType(), &target, false}.Push(L);
  EXPECT_EQ(lua_touserdata(L, -1), &target) << "default: a light userdata";
  lua_settop(L, 0);

  calvane::SetSwigPushNewObject(RecordPush);
  calvane::SwigScriptObject{FakeType(), &target, true}.Push(L);
  // The setting is not tied to a Lua state and would outlast this test, so null puts the default
  // back.
  calvane::SetSwigPushNewObject(nullptr);
  EXPECT_STREQ(lua_tostring(L, -1), "object");
  EXPECT_EQ(lastPush.object, &target);
  EXPECT_EQ(lastPush.type, FakeType());
  EXPECT_EQ(lastPush.own, 1);
  lua_settop(L, 0);
}

// The counter lives outside the object, so it can still be read after the object has deleted
// itself.
struct Counted : IntrusiveCounted {
  explicit Counted(int& deletions) : deletions(deletions) {}
  ~Counted() override { ++deletions; }
  int& deletions;
};

TEST(IntrusiveRelease, DeletesAtZeroExactlyOnce) {
  int deletions = 0;
  auto* object = new Counted(deletions);
  IntrusiveAddRef(object);
  IntrusiveAddRef(object);
  IntrusiveRelease(object);
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(object->ReferenceCount(), 1);
  // The second of two releases brings the count from 1 to 0. It goes through a base pointer, so
  // the virtual destructor is what reaches Counted.
  IntrusiveReleaseFunction(static_cast<IntrusiveCounted*>(object));
  EXPECT_EQ(deletions, 1);
  IntrusiveRelease(nullptr);
  IntrusiveAddRef(nullptr);
}

}  // namespace
