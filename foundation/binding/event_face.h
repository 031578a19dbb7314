// What scripts get from an event attribute (`OnNavigate`, `OnUpdate`, ...):
// the event's `calvane::detail::ILuaEvent` face, a script object dependent on
// the object that has the event (binding.h's PushEventFaceOf): a face kept
// after its owner was dropped keeps the owner's script object alive.
//
//   local face = navigation.OnNavigate
//   face:Connect(fn [, self])     -> true when connected
//   face:Disconnect(fn [, self])  -> true when one was removed
//   swig_type(face)               -> "calvane::detail::ILuaEvent *"
//   face == navigation.OnNavigate -> true (also swig_equals)
//
// One process-wide type record serves every module: the core module
// registers it, and the engine's bindings give it its class (the two methods
// above) with DefineEventFaceClass. UI thread only.
#pragma once

#include "foundation/binding/records.h"
#include "foundation/script/lua_delegate.h"
#include "platform/lua/lua.h"

namespace swigrt {

// The type record "calvane::detail::ILuaEvent *".
swig_type_info* EventFaceType();

// Gives the type record its class; later calls do nothing.
void DefineEventFaceClass();

}  // namespace swigrt
