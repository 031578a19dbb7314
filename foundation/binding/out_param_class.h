// The script class of an out_param<T>: the holder through which a script
// handler answers a native variable, with `get`, `set` and the attribute
// `value`. A holder kept after the call that gave it raises "out_param
// used after its call" instead of touching the variable. UI thread only.
#pragma once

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

}  // namespace detail

// Defines the class once per process; returns its type.
template <class T>
swig_type_info* OutParamClass(const char* scriptName, const char* readable) {
  return Class<out_param<T>>(scriptName, readable)
      .template Method<detail::GetOutParam<T>>("get")
      .template Method<detail::SetOutParam<T>>("set")
      .template Property<detail::GetOutParam<T>, detail::SetOutParam<T>>("value")
      .Type();
}

}  // namespace swigrt
