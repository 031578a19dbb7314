/*
 * Lets scripts connect and disconnect handlers on a native event through a userdata that holds
 * only a borrowed pointer. A script call enters a guarded C function, which checks the userdata's
 * type, turns the stack arguments into handles and passes them to the event. The event's boolean
 * answer goes back to the script.
 */
#include "foundation/script/lua_event_face.h"

#include "platform/lua/guard.h"

namespace calvane::detail {

namespace {

struct FaceUserdata {
  ILuaEvent* face;
};

ILuaEvent& CheckFace(lua_State* L) {
  auto* userdata = static_cast<FaceUserdata*>(luaL_checkudata(L, 1, kLuaEventFaceType));
  return *userdata->face;
}

// (face, fn [, self]): the handles of fn and self; self is empty when absent or nil.
template <class Operation>
int WithHandles(lua_State* L, Operation operation) {
  ILuaEvent& face = CheckFace(L);
  LuaObject function = LuaObject::FromStack(L, 2);
  // The third argument picks the overload: Connect(fn) and Connect(fn, nil) both take the form
  // without self.
  bool done = lua_isnoneornil(L, 3) ? operation(face, std::move(function))
                                    : operation(face, std::move(function), LuaObject::FromStack(L, 3));
  lua_pushboolean(L, done);
  return 1;
}

int Connect(lua_State* L) {
  return WithHandles(L, [](ILuaEvent& face, auto&&... handles) {
    return face.Connect(std::forward<decltype(handles)>(handles)...);
  });
}

int Disconnect(lua_State* L) {
  return WithHandles(L, [](ILuaEvent& face, auto&&... handles) {
    return face.Disconnect(std::forward<decltype(handles)>(handles)...);
  });
}

void PushFaceMetatable(lua_State* L) {
  // luaL_newmetatable pushes the table even when it already exists, so the early return still
  // leaves one for lua_setmetatable.
  if (!luaL_newmetatable(L, kLuaEventFaceType)) return;
  lua_newtable(L);
  lua_pushcfunction(L, LuaEventFaceConnect);
  lua_setfield(L, -2, "Connect");
  lua_pushcfunction(L, LuaEventFaceDisconnect);
  lua_setfield(L, -2, "Disconnect");
  lua_setfield(L, -2, "__index");
}

}  // namespace

void PushLuaEventFace(lua_State* L, ILuaEvent* face) {
  if (!face) {
    lua_pushnil(L);
    return;
  }
  auto* userdata = static_cast<FaceUserdata*>(lua_newuserdata(L, sizeof(FaceUserdata)));
  userdata->face = face;
  PushFaceMetatable(L);
  lua_setmetatable(L, -2);
}

int LuaEventFaceConnect(lua_State* L) { return LuaGuarded<Connect>(L); }
int LuaEventFaceDisconnect(lua_State* L) { return LuaGuarded<Disconnect>(L); }

}  // namespace calvane::detail
