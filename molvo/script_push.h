// How native objects cross into scripts: the shared records of the script
// bindings and the engine's push operation.
//
// Every native object in a script is a full userdata holding a
// `swig_lua_userdata` record. Its type record (`swig_type_info`, one per
// native pointer type) may point at a class record (`swig_lua_class`) that
// names the script class and its members; such userdata carry the class's
// metatable, kept per state in the registry table "SWIG" under the class
// name and shared by every module. Types without a class record get no
// metatable: scripts can only hand them back.
//
// The engine's objects and the shell's bindings share one runtime
// (foundation/binding): the record layouts, pushing, converting and the class
// metatables all come from it. This header is the engine's face of it:
//  - `SwigPushNewObject_molvo` (installed as calvane's push by
//    molvoInitialize) and `PushScriptObject` with a release function;
//  - `ToScriptObject`/`ConvertScriptObject` to read records back.
//
// UI thread only, like every Lua state.
#pragma once

#include "platform/lua/lua.h"
#include "foundation/binding/records.h"

// The engine's push operation: a new userdata for (object, type, own), the
// class metatable attached when the type has a class record; nil for a null
// object or a null type.
void SwigPushNewObject_molvo(lua_State* L, void* object, swig_type_info* type, int own);

namespace molvo::script {

// The same with a release function (counted objects: own 1, release and its argument).
void PushScriptObject(lua_State* L, void* object, swig_type_info* type, bool own,
                      void (*release)(void*) = nullptr, void* releaseArgument = nullptr);

// The record at `index`, or null when the value is not an object userdata.
swig_lua_userdata* ToScriptObject(lua_State* L, int index);

// Reads an object argument of `expected` type: nil gives null (true); a
// record whose type is `expected` or in its cast list gives its object,
// converted (true, and the entry moves to the front); anything else false.
bool ConvertScriptObject(lua_State* L, int index, swig_type_info* expected, void** object);

}  // namespace molvo::script
