// The script face of an event, as scripts call it.
//
//   handle.OnChanged:Connect(fn [, self])     -> true when connected
//   handle.OnChanged:Disconnect(fn [, self])  -> true when one was removed
//
// `PushLuaEventFace` pushes a borrowed face: a userdata holding the
// `ILuaEvent` pointer with a metatable whose methods are the two C functions
// below. The owner must outlive the scripts' use of the face, as with every
// borrowed object. Both C functions turn C++ exceptions into Lua errors.
//
// UI thread only.
#pragma once

#include "foundation/script/lua_delegate.h"
#include "platform/lua/lua.h"

namespace calvane::detail {

// The metatable name of face userdata.
inline constexpr const char* kLuaEventFaceType = "calvane.ILuaEvent";

// Pushes the face of `face`, or nil for null.
void PushLuaEventFace(lua_State* L, ILuaEvent* face);

// face:Connect(fn [, self]) and face:Disconnect(fn [, self]); guarded.
int LuaEventFaceConnect(lua_State* L);
int LuaEventFaceDisconnect(lua_State* L);

}  // namespace calvane::detail
