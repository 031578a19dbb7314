// The script class of an out_param<T>: the holder through which a script
// handler answers a native variable, with `get`, `set` and the attribute
// `value`. A holder kept after the call that gave it raises "out_param
// used after its call" instead of touching the variable. A holder of an
// object type (a pointer or a record) given a value that is not such an
// object raises "Error in <class>_set, expected a <type> at argument number
// 2" (`<class>_value_set` for the attribute). UI thread only.
#pragma once

#include <string>
#include <type_traits>

#include "foundation/binding/binding.h"
#include "foundation/script/out_param.h"

namespace swigrt {

namespace detail {

template <class T>
const out_param<T>& LiveOutParam(const out_param<T>& holder) {
  if (!holder.IsLive()) throw ScriptError("out_param used after its call");
  return holder;
}
template <class T>
T GetOutParam(out_param<T>& holder) {
  return LiveOutParam(holder).get();
}
template <class T>
void SetOutParam(out_param<T>& holder, const T& value) {
  LiveOutParam(holder).set(value);
}

// The object a holder of T is set to, read at 2: a pointer (nil is null) or
// a record (nil is "Invalid argument 2").
template <class T>
T ReadHeldObject(lua_State* L, const char* setter) {
  using Object = std::remove_pointer_t<T>;
  void* object = nullptr;
  if (!Convert(L, 2, TypeOf<Object>(), &object)) {
    const swig_lua_class* holder = TypeOf<out_param<T>>()->clientdata;
    ThrowExpected((std::string(holder ? holder->name : "out_param") + setter).c_str(), TypeOf<Object>(), 2);
  }
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<T>(object);
  } else {
    if (!object) ThrowInvalidArgument(2);
    return *static_cast<T*>(object);
  }
}

}  // namespace detail

// The setters of a holder of an object type: the method `set` and the
// attribute `value`.
enum class HolderSetter { Method, Attribute };
template <class T, HolderSetter Kind>
int SetOutParamObject(lua_State* L) {
  out_param<T>& holder = Self<out_param<T>>(L);
  detail::LiveOutParam(holder).set(detail::ReadHeldObject<T>(L, Kind == HolderSetter::Method ? "_set" : "_value_set"));
  return 0;
}

// Defines the class once per process; returns its type.
template <class T>
swig_type_info* OutParamClass(const char* scriptName, const char* readable) {
  if constexpr (calvane::ScriptReadable<T>) {
    return Class<out_param<T>>(scriptName, readable)
        .template Method<detail::GetOutParam<T>>("get")
        .template Method<detail::SetOutParam<T>>("set")
        .template Property<detail::GetOutParam<T>, detail::SetOutParam<T>>("value")
        .Type();
  } else {
    constexpr lua_CFunction set = SetOutParamObject<T, HolderSetter::Method>;
    constexpr lua_CFunction setValue = SetOutParamObject<T, HolderSetter::Attribute>;
    return Class<out_param<T>>(scriptName, readable)
        .template Method<detail::GetOutParam<T>>("get")
        .template Method<set>("set")
        .template Property<detail::GetOutParam<T>, setValue>("value")
        .Type();
  }
}

}  // namespace swigrt
