// out_param<T>: a reference parameter handed to event handlers.
//
// An event whose handlers answer through an argument passes an out_param by
// value; it refers to the native variable, so a handler (native or script,
// through the script type `out_param_bool`) that sets it changes that
// variable, and the caller reads it after the firing. Borrowed: it must not
// outlive the variable. UI thread only.
#pragma once

#include "foundation/script/script_object.h"

template <class T>
class out_param {
 public:
  explicit out_param(T& target) : target_(&target) {}
  T get() const { return *target_; }
  void set(const T& value) const { *target_ = value; }

 private:
  T* target_;
};

template <>
struct calvane::ScriptType<out_param<bool>> : calvane::ScriptTypeSlot<out_param<bool>> {};
