// Native objects handed to scripts.
//
// A `calvane::SwigScriptObject` names a native object together with its
// script type record (the record the bindings' runtime keeps per native type)
// and whether the script side owns it. Pushing it creates the script object
// through the engine's push operation, which the engine installs at start-up
// with `SetSwigPushNewObject`. Until then (and in tests) an object is pushed
// as a light userdata of its pointer, so scripts can hand it back and compare
// it but reach no members.
//
// `ScriptType<T>` is the static type slot of a script-visible class T: a
// class becomes script-visible by specialising it,
//   template <> struct calvane::ScriptType<Page> : calvane::ScriptTypeSlot<Page> {};
// and the bindings fill `record` when their module registers the class.
//
// UI thread only.
#pragma once

#include <concepts>

#include "platform/lua/lua.h"

struct swig_type_info;  // the script type record of the bindings' runtime

namespace calvane {

// Pushes a new script object: (state, object, type record, own flag).
using SwigPushNewObjectFunction = void (*)(lua_State* L, void* object, swig_type_info* type, int own);

// Installs the engine's push operation; null restores the light-userdata default.
void SetSwigPushNewObject(SwigPushNewObjectFunction push);

struct SwigScriptObject {
  swig_type_info* type = nullptr;  // null: there is no object
  void* object = nullptr;
  bool own = false;  // the script side deletes the object when its userdata is collected

  // Pushes the object, or nil when there is no type record.
  void Push(lua_State* L) const;
};

template <class T>
struct ScriptType;  // specialised for each script-visible class

template <class T>
struct ScriptTypeSlot {
  static inline swig_type_info* record = nullptr;
};

template <class T>
concept ScriptVisible = requires {
  { ScriptType<T>::record } -> std::convertible_to<swig_type_info*>;
};

}  // namespace calvane
