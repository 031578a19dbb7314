// out_param<T>: a reference parameter handed to event handlers.
//
// An event whose handlers answer through an argument passes an out_param by
// value; it refers to the native variable, so a handler (native or script,
// through the script types `out_param_bool` and the like) that sets it
// changes that variable, and the caller reads it after the firing.
//
// The out_param made from the variable ends the reference when it goes
// away: its copies (a handler's argument, the script object a script keeps)
// then read T() and ignore sets, so a script that holds on to one after the
// call touches nothing. A script receives its own copy, collected with its
// userdata. UI thread only.
#pragma once

#include <memory>

#include "foundation/script/script_object.h"
#include "foundation/script/script_value.h"

template <class T>
class out_param {
 public:
  explicit out_param(T& target) : slot_(std::make_shared<T*>(&target)), origin_(true) {}
  out_param(const out_param& other) : slot_(other.slot_) {}
  out_param& operator=(const out_param&) = delete;
  ~out_param() {
    if (origin_) *slot_ = nullptr;
  }

  // False once the out_param made from the variable has gone.
  bool IsLive() const { return *slot_ != nullptr; }
  T get() const { return IsLive() ? **slot_ : T(); }
  void set(const T& value) const {
    if (IsLive()) **slot_ = value;
  }

 private:
  std::shared_ptr<T*> slot_;
  bool origin_ = false;
};

template <>
struct calvane::ScriptType<out_param<bool>> : calvane::ScriptTypeSlot<out_param<bool>> {};

// A script receives an owned copy: it stays valid (and ends with the call).
template <class T>
requires calvane::ScriptVisible<out_param<T>>
struct calvane::ScriptValue<out_param<T>> {
  static void Push(lua_State* L, const out_param<T>& value) {
    swig_type_info* type = ScriptType<out_param<T>>::record;
    (type ? ScriptOwned(type, new out_param<T>(value)) : SwigScriptObject{}).Push(L);
  }
};
