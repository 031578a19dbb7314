// The records every script binding shares: how a native object, its type and
// its script class look to the runtime (runtime.h), to the bindings modules
// and to the engine's own script face.
//
// Every native object in a script is a full userdata holding one
// `swig_lua_userdata`. Its type record (`swig_type_info`, one per native
// pointer type, process-wide) may point at a class record (`swig_lua_class`)
// naming the script class and its members; such userdata carry the class's
// metatable. Fields stand in the order the runtime relies on.
//
// Records are built once per process (on the UI thread) and never freed.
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
  const char* name;            // mangled: "_p_molvo__Component"
  const char* str;             // readable: "molvo::Component *"
  void* (*dcast)(void**);      // always null
  swig_cast_info* cast;        // itself first, then the types that convert to it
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
  lua_CFunction setmethod;  // null or the runtime's read-only setter: read-only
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
  swig_type_info** typeSlot;  // the native class's static type slot, or null
};

// The script-object record, the content of every object userdata.
struct swig_lua_userdata {
  swig_type_info* type;
  std::int32_t own;  // non-zero: collecting the userdata destroys or releases the object
  void* ptr;
  void* parent;                     // a userdata this one keeps alive, or null
  std::int32_t parentReference;     // registry reference on the parent
  void (*release)(void* argument);  // replaces the class destructor when set
  void* releaseArgument;
  // A watched object: gone (read as null) once alive(releaseArgument) is
  // false. A part of its parent (a dependent object, holding no share of
  // its own) is gone once the parent is.
  bool (*alive)(const void* argument);
};
