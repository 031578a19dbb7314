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
// This header is the small layer the bindings runtime builds on:
//  - the record layouts, fields in the runtime's order;
//  - `SwigPushNewObject_molvo` (installed as calvane's push by
//    molvoInitialize) and `PushScriptObject` with a release function;
//  - `ToScriptObject`/`ConvertScriptObject` to read records back;
//  - a default metatable (members found through the class record and its
//    bases on each access, "__gc" honouring own/release/parent, "__eq" by
//    object). The runtime replaces it with `SetScriptMetatableBuilder`.
//
// UI thread only, like every Lua state.
#pragma once

#include <cstdint>

#include "platform/lua/lua.h"

struct swig_type_info;
struct swig_lua_class;

using swig_converter_func = void* (*)(void* object, int* newMemory);

// An entry of a type's cast list: a type whose objects convert to it.
struct swig_cast_info {
  swig_type_info* type;
  swig_converter_func converter;  // null: the pointer stays as it is
  swig_cast_info* next;
  swig_cast_info* prev;
};

struct swig_type_info {
  const char* name;          // mangled: "_p_molvo__Component"
  const char* str;           // readable: "molvo::Component *"
  void* (*dcast)(void**);    // always null
  swig_cast_info* cast;      // itself first, then the derived types
  swig_lua_class* clientdata;  // the class record, or null
  int owndata;
};

struct swig_lua_method {
  const char* name;  // null ends the list
  lua_CFunction func;
};

struct swig_lua_attribute {
  const char* name;  // null ends the list
  lua_CFunction getmethod;
  lua_CFunction setmethod;  // null: read-only
};

struct swig_lua_class {
  const char* name;  // the script class name
  swig_type_info* type;
  lua_CFunction constructor;  // null: scripts cannot make one
  void (*destructor)(void* object);
  swig_lua_method* methods;
  swig_lua_attribute* attributes;
  swig_lua_class** bases;  // null-terminated, may be null
  const char** base_names;
  swig_type_info** typeSlot;
};

// The script-object record, the content of every object userdata.
struct swig_lua_userdata {
  swig_type_info* type;
  std::int32_t own;  // non-zero: collecting the userdata destroys or releases the object
  void* ptr;
  void* parent;                      // a userdata this one keeps alive, or null
  std::int32_t parentReference;      // registry reference on the parent
  void (*release)(void* argument);   // replaces the class destructor when set
  void* releaseArgument;
};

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

// Fills the new metatable on top of the stack for `cls`.
using MetatableBuilder = void (*)(lua_State* L, swig_lua_class* cls);
// Null restores the default metatable.
void SetScriptMetatableBuilder(MetatableBuilder builder);

}  // namespace molvo::script
